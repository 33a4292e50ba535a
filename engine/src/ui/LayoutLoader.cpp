/*
 * Turns layout XML into a tree of UI elements plus a list of style sheet names. LoadFile reads the
 * bytes and passes them to LoadText, which runs a Builder: it checks the encoding, parses the XML,
 * then walks the children of <screen>, building elements recursively. Unknown tags, attributes and
 * style properties are refused rather than ignored. Faults found in the text are thrown as
 * LayoutLoader::Error with a line number, worked out from the parser's byte offset into that same
 * text.
 */
#include <tovra/engine/ui/LayoutLoader.h>

#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/Toggle.h>

#include "ui/StyleText.h"

#include <tovra/thirdparty/NlohmannJson.h>
#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace Tovra::Engine {

namespace {

// Whether the JSON writer takes this text: every element's texts reach the UI journal, whose
// writer refuses what is not UTF-8, so a layout that would fail there is refused here.
bool IsUtf8(std::string_view text)
{
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

class Builder {
public:
    Builder(const std::string& text, const std::string& sourceName)
        : text(text)
        , sourceName(sourceName)
    {}

    // Being noreturn, this may end a branch that would otherwise need a value, as in ParseBool and
    // the tag choice in Build.
    [[noreturn]] void Fail(std::ptrdiff_t offset, const std::string& what) const
    {
        int line = LineOf(offset);
        throw LayoutLoader::Error("Layout " + sourceName + " line " + std::to_string(line) + ": " + what, line);
    }

    int LineOf(std::ptrdiff_t offset) const
    {
        auto end = text.begin() + std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size()));
        return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
    }

    // The match is exact: "True", "1" and an empty value are all refused. The reported line is
    // that of the element, not of the attribute.
    bool ParseBool(const pugi::xml_attribute& attribute, const pugi::xml_node& node) const
    {
        std::string_view value = attribute.value();
        if (value == "true") return true;
        if (value == "false") return false;
        Fail(node.offset_debug(),
             std::string("attribute ") + attribute.name() + " must be true or false, not '" + std::string(value) + "'");
    }

    // Applies declarations in the order written. The split is at every ';' with no quoting, so a
    // value cannot contain one; it may contain ':', since only the first colon separates name from
    // value.
    void ApplyStyle(VisualElement& element, std::string_view declarations, const pugi::xml_node& node) const
    {
        while (!declarations.empty()) {
            auto semicolon = declarations.find(';');
            auto declaration = StyleText::Trim(declarations.substr(0, semicolon));
            // Without a further ';' the rest becomes empty, which ends the loop after this
            // declaration.
            declarations = semicolon == std::string_view::npos ? std::string_view{} : declarations.substr(semicolon + 1);
            // Lets a trailing or doubled ';' pass, as in "a: 1;; b: 2;".
            if (declaration.empty()) continue;
            auto colon = declaration.find(':');
            if (colon == std::string_view::npos) Fail(node.offset_debug(), "style '" + std::string(declaration) + "' has no ':'");
            auto name = StyleText::Trim(declaration.substr(0, colon));
            auto property = StylePropertyFromName(name);
            if (!property) Fail(node.offset_debug(), "unknown style property '" + std::string(name) + "'");
            // Errors about a value know nothing of the layout, so they are rethrown with its
            // source name and line.
            try {
                element.SetStyle(*property, StyleValue::Parse(*property, declaration.substr(colon + 1)));
            } catch (const std::invalid_argument& e) {
                Fail(node.offset_debug(), "style " + std::string(name) + ": " + e.what());
            }
        }
    }

    // A line feed is never part of a multi-byte sequence, so checking line by line finds the
    // same fault as the whole text and names its line.
    void RequireUtf8() const
    {
        int line = 1;
        // The bound is inclusive so that empty text and the piece after a final line feed are
        // visited too. On the last piece, end equals the text size, so start moves one past it and
        // the loop stops.
        for (std::size_t start = 0; start <= text.size(); ++line) {
            auto end = std::min(text.find('\n', start), text.size());
            if (!IsUtf8(std::string_view(text).substr(start, end - start)))
                throw LayoutLoader::Error("Layout " + sourceName + " line " + std::to_string(line) + ": the text is not valid UTF-8", line);
            start = end + 1;
        }
    }

    // Creates the element for one node, applies its attributes in document order, then adds its
    // children one level deeper. A direct child of <screen> has depth 1.
    std::shared_ptr<VisualElement> Build(const pugi::xml_node& node, int depth) const
    {
        // Building recurses; a hostile file must not get to choose how deep.
        if (depth > LayoutLoader::MAX_DEPTH)
            Fail(node.offset_debug(), "elements nest deeper than " + std::to_string(LayoutLoader::MAX_DEPTH) + " levels");
        std::string_view tag = node.name();
        std::shared_ptr<VisualElement> element;
        if (tag == "element") element = VisualElement::Create();
        else if (tag == "label") element = VisualElement::Create<Label>();
        else if (tag == "button") element = VisualElement::Create<Button>();
        else if (tag == "toggle") element = VisualElement::Create<Toggle>();
        else Fail(node.offset_debug(), "unknown element kind <" + std::string(tag) + ">");

        for (auto attribute : node.attributes()) {
            std::string_view key = attribute.name();
            std::string_view value = attribute.value();
            if (key == "name") {
                element->SetName(std::string(value));
            } else if (key == "class") {
                // Splits on whitespace, so repeated blanks yield no empty class and an empty
                // attribute adds none.
                std::istringstream words{std::string(value)};
                for (std::string word; words >> word;) element->AddClass(word);
            } else if (key == "style") {
                ApplyStyle(*element, value, node);
            } else if (key == "enabled") {
                element->SetEnabled(ParseBool(attribute, node));
            } else if (key == "picking") {
                // "position" is accepted but sets nothing, leaving the mode the element was
                // created with.
                if (value == "ignore") element->SetPickingMode(PickingMode::Ignore);
                else if (value != "position")
                    Fail(node.offset_debug(), "picking must be position or ignore, not '" + std::string(value) + "'");
            } else if (key == "text" && dynamic_cast<TextElement*>(element.get())) {
                // The cast in the condition is what makes the static_cast valid. On an element
                // that is not a TextElement, the attribute falls through to the refusal below.
                static_cast<TextElement&>(*element).SetText(std::string(value));
            } else if (key == "value" && dynamic_cast<Toggle*>(element.get())) {
                static_cast<Toggle&>(*element).SetValueWithoutNotify(ParseBool(attribute, node));
            } else {
                Fail(node.offset_debug(), "attribute '" + std::string(key) + "' is not allowed on <" + std::string(tag) + ">");
            }
        }
        for (auto child : node.children()) {
            // Character data between tags is skipped without an error; text is set through the
            // text attribute.
            if (child.type() != pugi::node_element) continue;
            element->Add(Build(child, depth + 1));
        }
        return element;
    }

    LayoutLoader::Layout Run() const
    {
        // Must come first: the parser is told below that the bytes are UTF-8, and the texts go
        // into elements and error messages unchanged.
        RequireUtf8();
        pugi::xml_document document;
        // Naming the encoding avoids detection and conversion, so parser offsets count bytes of
        // text, as LineOf expects.
        auto parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!parsed) Fail(parsed.offset, std::string("not valid XML: ") + parsed.description());
        auto screen = document.document_element();
        if (std::string_view(screen.name()) != "screen") Fail(screen.offset_debug(), "the top element must be <screen>");
        if (screen.first_attribute()) Fail(screen.offset_debug(), "<screen> takes no attributes");

        // The root is a plain element standing in for <screen>, which is why <screen> may carry no
        // attributes.
        LayoutLoader::Layout layout{VisualElement::Create(), {}};
        for (auto node : screen.children()) {
            if (node.type() != pugi::node_element) continue;
            // Recognised only directly under <screen>; deeper down, Build refuses <style> as an
            // unknown element kind.
            if (std::string_view(node.name()) == "style") {
                auto src = node.attribute("src");
                if (!src || std::string_view(src.value()).empty()) Fail(node.offset_debug(), "<style> needs a src");
                for (auto attribute : node.attributes())
                    if (std::string_view(attribute.name()) != "src")
                        Fail(node.offset_debug(), std::string("attribute '") + attribute.name() + "' is not allowed on <style>");
                // The name is kept as written and in document order; the sheet is not opened here.
                layout.styleSheets.emplace_back(src.value());
                continue;
            }
            layout.root->Add(Build(node, 1));
        }
        return layout;
    }

private:
    // Both members are references, so the arguments must outlive the Builder. LoadText ensures
    // this by using it as a temporary within one expression.
    const std::string& text;
    const std::string& sourceName;
};

} // namespace

LayoutLoader::Layout LayoutLoader::LoadText(const std::string& text, const std::string& sourceName)
{
    return Builder(text, sourceName).Run();
}

LayoutLoader::Layout LayoutLoader::LoadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Layout " + path.string() + " cannot be read", 0);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("Layout " + path.string() + " cannot be read", 0);
    return LoadText(text, path.string());
}

} // namespace Tovra::Engine
