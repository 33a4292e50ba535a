// A busy UI frame: 250 absolutely positioned elements (a confetti burst) each change four inline
// values. Reports the engine's frame cost and the size of that frame's change journal as JSON.
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/ui/UiSystem.h>
#include <tovra/engine/ui/VisualElement.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Tovra::Engine;

namespace {

// Restyles each piece on every Update, 1,000 SetStyle calls a frame for 250 pieces.
class Mover : public Component {
public:
    std::vector<std::shared_ptr<VisualElement>> pieces;
    int frame = 0;

protected:
    void Update() override
    {
        ++frame;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // `t` runs from 0 to 0.99 and wraps, offset by the piece's index: in frame 1 piece 0
            // has 0.01 and piece 99 has 0. It differs from the frame before even at the wrap, so
            // all four values change each time.
            float t = static_cast<float>((frame + static_cast<int>(i)) % 100) / 100.0f;
            auto& piece = *pieces[i];
            piece.SetStyle(StyleProperty::Left, Length::Percent(37.123f + t * 53.77f));
            piece.SetStyle(StyleProperty::Top, Length::Percent(t * 100.0f));
            piece.SetStyle(StyleProperty::Rotation, t * 412.345f);
            piece.SetStyle(StyleProperty::Opacity, 1.0f - t * 0.5f);
        }
    }
};

void BM_UiFrame250MovingElements(benchmark::State& state)
{
    Log::SetConsoleEnabled(false);
    EngineOptions options;
    options.frameClock = std::make_unique<ManualFrameClock>(1.0 / 60.0);
    Engine engine(std::move(options));
    auto root = VisualElement::Create();
    auto container = VisualElement::Create();
    container->SetPickingMode(PickingMode::Ignore);
    root->Add(container);
    engine.GetUi().RegisterTree(root);
    auto& mover = engine.CreateGameObject("confetti").AddComponent<Mover>();
    for (int i = 0; i < 250; ++i) {
        auto piece = VisualElement::Create();
        piece->SetStyle(StyleProperty::Position, Position::Absolute);
        piece->SetStyle(StyleProperty::Width, Length::Px(6));
        piece->SetStyle(StyleProperty::Height, Length::Px(6));
        container->Add(piece);
        mover.pieces.push_back(piece);
    }
    // Runs one frame and discards its journal, so that building the tree and the first styling do
    // not count towards the first measured frame.
    engine.Tick();
    engine.GetUi().TakeJournal();

    std::size_t journalBytes = 0;
    std::vector<UiChange> journal; // read into the same vector every frame, as the preview does
    for (auto _ : state) {
        engine.Tick();
        // Draining the journal and turning it into text stay off the clock; only Tick is timed.
        // The size is overwritten each time, so the counter reports the last frame, not a total.
        state.PauseTiming();
        engine.GetUi().TakeJournal(journal);
        journalBytes = UiChange::ToJsonText(journal).size();
        state.ResumeTiming();
    }
    state.counters["journal_bytes"] = static_cast<double>(journalBytes);
}

} // namespace

// Each repetition calls the function again and so builds a fresh engine and tree; only the
// aggregates over the five are printed.
BENCHMARK(BM_UiFrame250MovingElements)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
