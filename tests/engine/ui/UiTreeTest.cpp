/*
 * Checks the UI element tree through its public calls: how children are ordered, moved and
 * detached, who keeps an element alive, and how classes, inline styles, queries and the enabled
 * state behave. Each test builds a small tree from elements held in shared_ptr handles, so an
 * element can outlive its parent and show whether its parent link was cleared. Style values are
 * also taken from text to value and back.
 */
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/Toggle.h>
#include <tovra/engine/ui/VisualElement.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Tovra::Engine;

namespace {

std::vector<std::string> ChildNames(const VisualElement& e)
{
    std::vector<std::string> names;
    for (auto& c : e.Children()) names.push_back(c->Name());
    return names;
}

std::shared_ptr<VisualElement> Named(const std::string& name)
{
    auto e = VisualElement::Create();
    e->SetName(name);
    return e;
}

TEST(UiTree, AddInsertMoveRemoveAndCycles)
{
    auto root = Named("root");
    auto a = Named("a"), b = Named("b"), c = Named("c");
    root->Add(a);
    root->Add(b);
    root->Insert(1, c);
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(c->Parent(), root.get());
    EXPECT_EQ(root->ChildAt(2), b);
    // Three children take the indexes 0 to 2. Reading one past the end gives null, while Insert
    // past the end throws further down.
    EXPECT_EQ(root->ChildAt(3), nullptr);

    root->Add(a); // re-adding moves to the end
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"c", "b", "a"}));
    b->Add(a); // moving to another parent
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(a->Parent(), b.get());

    // a sits under b and b under root, so taking root as a child would close a loop. Adding an
    // element to itself is the shortest such loop.
    EXPECT_THROW(a->Add(root), std::invalid_argument);
    EXPECT_THROW(a->Add(a), std::invalid_argument);
    // Two children are left here, c and b, so index 3 lies beyond the end position 2.
    EXPECT_THROW(root->Insert(3, Named("x")), std::out_of_range);
    EXPECT_THROW(root->Add(nullptr), std::invalid_argument);
    EXPECT_EQ(root->ChildCount(), 2u) << "failed adds change nothing";

    EXPECT_FALSE(root->Remove(*a)) << "not a direct child";
    a->RemoveFromHierarchy();
    EXPECT_EQ(a->Parent(), nullptr);
    root->Clear();
    EXPECT_EQ(root->ChildCount(), 0u);
    // Clear must unlink the children as well as drop them: b lives on through its handle, where a
    // leftover parent pointer would show.
    EXPECT_EQ(b->Parent(), nullptr);
}

TEST(UiTree, RemovedAndOrphanedHandlesStayUsable)
{
    auto root = Named("root");
    auto child = VisualElement::Create<Label>();
    auto grandChild = Named("g");
    child->Add(grandChild);
    root->Add(child);
    std::weak_ptr<VisualElement> watch = child;

    root.reset(); // the parent goes: the child lives on through our handle, without parent
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(child->Parent(), nullptr);
    child->SetText("still works");
    child->AddClass("x");
    EXPECT_EQ(child->Text(), "still works");
    EXPECT_EQ(grandChild->Parent(), child.get());

    // This was the last owner of the label. The grandchild stays alive through its own handle, and
    // its parent must turn null rather than point at the destroyed label.
    child.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(grandChild->Parent(), nullptr);
    EXPECT_NE(grandChild->Id(), 0u);
}

TEST(UiTree, ClassesAndInlineStyles)
{
    auto e = VisualElement::Create();
    EXPECT_TRUE(e->AddClass("visible"));
    EXPECT_FALSE(e->AddClass("visible"));
    EXPECT_TRUE(e->AddClass("buy-button"));
    EXPECT_EQ(e->Classes(), (std::vector<std::string>{"visible", "buy-button"}));
    EXPECT_TRUE(e->RemoveClass("visible"));
    EXPECT_FALSE(e->RemoveClass("visible"));
    EXPECT_FALSE(e->HasClass("visible"));

    e->SetStyle(StyleProperty::Display, Display::None);
    e->SetStyle(StyleProperty::Left, Length::Percent(42.5f));
    e->SetStyle(StyleProperty::BackgroundColor, Color{0, 0, 0, 0.75f});
    e->SetStyle(StyleProperty::Scale, Scale{0.8f, 0.8f});
    e->SetStyle(StyleProperty::Opacity, 0.5);
    EXPECT_EQ(e->GetStyleAs<Display>(StyleProperty::Display), Display::None);
    EXPECT_EQ(e->GetStyleAs<Length>(StyleProperty::Left), Length::Percent(42.5f));
    EXPECT_EQ(e->GetStyleAs<Color>(StyleProperty::BackgroundColor), (Color{0, 0, 0, 0.75f}));
    EXPECT_EQ(e->GetStyleAs<float>(StyleProperty::Opacity), 0.5f);
    EXPECT_EQ(e->GetStyle(StyleProperty::Top), nullptr);
    // Display takes its own enumeration, so a plain number is refused by its kind.
    EXPECT_THROW(e->SetStyle(StyleProperty::Display, 1.0), std::invalid_argument);
    e->ClearStyle(StyleProperty::Display);
    EXPECT_EQ(e->GetStyle(StyleProperty::Display), nullptr);
    // Five properties were set and Display was cleared, which leaves four. Neither the lookup of
    // Top nor the refused value added an entry.
    EXPECT_EQ(e->InlineStyles().size(), 4u);
}

TEST(UiTree, StyleValueTextRoundTrips)
{
    struct Case {
        StyleProperty property;
        const char* text;
        const char* normal;
    };
    // The inputs cover trimmed spaces, a bare number taken as pixels, a short hex colour, a
    // dropped deg unit and one scale factor spread over both axes. Quotes around a url go when the
    // path is plain, but a path with outer spaces or inner quotes is written in double quotes.
    const Case cases[] = {
        {StyleProperty::Left, "10px", "10px"},
        {StyleProperty::Width, " 42.5% ", "42.5%"},
        {StyleProperty::Top, "7", "7px"},
        {StyleProperty::Display, "none", "none"},
        {StyleProperty::TextAnchor, "middle-center", "middle-center"},
        {StyleProperty::BackgroundColor, "#f00", "rgba(255, 0, 0, 1)"},
        {StyleProperty::TextColor, "rgba(255, 215, 0, 1)", "rgba(255, 215, 0, 1)"},
        {StyleProperty::Rotation, "45deg", "45"},
        {StyleProperty::Scale, "0.8", "0.8 0.8"},
        {StyleProperty::BackgroundImage, "url('a.png')", "url(a.png)"},
        {StyleProperty::BackgroundImage, "url(' a b ')", "url(\" a b \")"},
        {StyleProperty::BackgroundImage, "url('\"q\"')", "url(\"\"q\"\")"},
        {StyleProperty::BackgroundImage, "none", "none"},
        {StyleProperty::FontBold, "bold", "true"},
    };
    for (auto& c : cases) {
        auto value = StyleValue::Parse(c.property, c.text);
        EXPECT_TRUE(value.Fits(c.property)) << c.text;
        EXPECT_EQ(value.ToText(), c.normal) << c.text;
        EXPECT_EQ(StyleValue::Parse(c.property, value.ToText()), value) << c.text;
    }
    // Only the first element names std::pair; the braced ones take the type deduced from it. The
    // texts are no number, an unknown keyword, a two-digit hex colour and a number with two
    // points.
    for (auto [property, text] : {std::pair{StyleProperty::Left, "ten"},
                                  {StyleProperty::Display, "block"},
                                  {StyleProperty::BackgroundColor, "#12"},
                                  {StyleProperty::Opacity, "1.0.0"}})
        EXPECT_THROW(StyleValue::Parse(property, text), std::invalid_argument) << text;
}

TEST(UiTree, QueryFindsFirstInDocumentOrderByNameAndKind)
{
    auto root = Named("root");
    auto panel = Named("panel");
    auto deepLabel = VisualElement::Create<Label>();
    deepLabel->SetName("title");
    panel->Add(deepLabel);
    auto laterButton = VisualElement::Create<Button>();
    laterButton->SetName("title");
    auto laterLabel = VisualElement::Create<Label>();
    laterLabel->SetName("title");
    root->Add(panel);
    root->Add(laterButton);
    root->Add(laterLabel);

    EXPECT_EQ(root->Q("title"), deepLabel) << "depth first: the panel's child comes before later siblings";
    EXPECT_EQ(root->Q<Label>("title"), deepLabel);
    // The deep label comes first and has the right name but the wrong kind, so the search must go
    // on past it.
    EXPECT_EQ(root->Q<Button>("title"), laterButton);
    EXPECT_EQ(root->Q<TextElement>("title"), deepLabel);
    EXPECT_EQ(root->Q<Toggle>("title"), nullptr);
    EXPECT_EQ(root->Q("missing"), nullptr);
    EXPECT_EQ(root->Q<Button>(), laterButton) << "no name: any name";
    EXPECT_EQ(panel->Q<Button>("title"), nullptr) << "only under the element asked";
}

TEST(UiTree, EnabledInHierarchyFollowsAncestors)
{
    auto root = Named("root");
    auto child = Named("child");
    root->Add(child);
    root->SetEnabled(false);
    // Disabling the parent leaves the child's own flag alone; only the hierarchy answer takes
    // ancestors into account.
    EXPECT_TRUE(child->EnabledSelf());
    EXPECT_FALSE(child->EnabledInHierarchy());
    root->SetEnabled(true);
    EXPECT_TRUE(child->EnabledInHierarchy());
}

} // namespace
