// Parsing and writing a large generated configuration tree (a level-sized data file many times
// over), in bytes per second of the file text.
#include "core/Node.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// A tree shaped like the game's data: sections of entries with a few keys holding one to four
// values each, some texts with blanks and umlauts.
std::unique_ptr<Node> makeTree(int sections, int entries) {
    auto root = std::make_unique<Node>("Objekte");
    for (int s = 0; s < sections; ++s) {
        Node* section = root->addChild(std::make_unique<Node>("GRUPPE"));
        section->addChild(std::make_unique<Node>("NAME"))
            ->addValue(std::make_unique<NodeValue>("Gruppe " + std::to_string(s)));
        for (int e = 0; e < entries; ++e) {
            Node* entry = section->addChild(std::make_unique<Node>("OBJEKT"));
            Node* pos = entry->addChild(std::make_unique<Node>("POSITION"));
            pos->addValue(std::make_unique<NodeValue>(double(e) * 1.5));
            pos->addValue(std::make_unique<NodeValue>(double(s) * 0.25));
            entry->addChild(std::make_unique<Node>("TEXTUR"))
                ->addValue(std::make_unique<NodeValue>("Game\\LevelData\\Deko\\palme_" +
                                                       std::to_string(e % 7) + ".png"));
            entry->addChild(std::make_unique<Node>("S\xC4TTIGUNG"))
                ->addValue(std::make_unique<NodeValue>(e % 100));
            Node* frames = entry->addChild(std::make_unique<Node>("FRAMES"));
            for (int f = 0; f < 4; ++f)
                frames->addValue(std::make_unique<NodeValue>(f * 40));
            entry->addChild(std::make_unique<Node>("TOOLTIP"))
                ->addValue(std::make_unique<NodeValue>("Eine gro\xDF"
                                                       "e Palme am Fluss"));
        }
    }
    return root;
}

const std::string& treeText() {
    static const std::string text = makeTree(40, 250)->toText();
    return text;
}

void BM_ParseTree(benchmark::State& state) {
    const std::string& text = treeText();
    for (auto _ : state) {
        auto root = Node::parse(text);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond);

void BM_WriteTree(benchmark::State& state) {
    const auto root = Node::parse(treeText());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = root->toText();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);

// Reading every child by index, the loop every reader of a list uses: a profile with many
// results, a level with many fields. Each lookup goes on from the last one, so the walk is one
// step per child; the count of steps is checked against the children found.
void BM_WalkChildrenByIndex(benchmark::State& state) {
    const int count = int(state.range(0));
    Node root("LEVEL");
    for (int i = 0; i < count; ++i)
        root.addChild(std::make_unique<Node>(i % 2 ? "RESULT" : "OTHER"));
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (int i = 0; root.getChild(i, "RESULT"); ++i)
            ++found;
        for (int i = 0; i < root.countChildren("OTHER"); ++i)
            found += root.getChild(i, "OTHER") != nullptr;
    }
    if (found != count)
        state.SkipWithError("the walk did not find every child");
    state.SetItemsProcessed(std::int64_t(state.iterations()) * count);
}
BENCHMARK(BM_WalkChildrenByIndex)->Arg(1000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
