// Cost of building a list view of n rows: the rows pushed one by one and the list laid out once
// before the next query (what the list does), against the same list laid out after every push
// (the cost a list had when each push laid it out at once). Both are timed in this run on 1,000 and
// 4,000 rows; the printed ratio baseline / deferred grows with n when the deferred build is linear.
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>
#include <engine/ui/Layout.h>
#include <engine/ui/ListView.h>

#include <chrono>
#include <cstdio>

namespace {

double buildMs(int rows, bool layOutEachPush) {
    engine::ui::ListView* list = engine::ui::ListView::create();
    list->setContentSize({300, 400});
    list->setItemsMargin(4);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        engine::ui::Layout* row = engine::ui::Layout::create();
        row->setContentSize({300, 50});
        list->pushBackCustomItem(row);
        if (layOutEachPush) list->doLayout();
    }
    // The first size query: the deferred list lays itself out here, once.
    const float height = list->getInnerContainerSize().height;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (height < static_cast<float>(rows) * 50) std::printf("wrong layout: height %.0f\n", height);
    return ms;
}

}  // namespace

int main() {
    engine::testing::Stage stage;
    stage.run(engine::Scene::create());
    std::printf("%8s %14s %14s %8s\n", "rows", "each push ms", "deferred ms", "ratio");
    for (int rows : {1000, 4000}) {
        const double baseline = buildMs(rows, true);
        stage.stepFrames(1);  // the pool lets the rows go
        const double deferred = buildMs(rows, false);
        stage.stepFrames(1);
        std::printf("%8d %14.1f %14.1f %8.1f\n", rows, baseline, deferred, baseline / deferred);
    }
    return 0;
}
