#pragma once
#include "render/RowScheme.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kurbo::test {

// A row sink that keeps every row it is given, in the order given.
class KeepingSink final : public kurbo::render::RowSink {
public:
    std::vector<std::vector<std::int32_t>> rows;
    void drawRow(std::int32_t, std::span<const std::int32_t> cells) override {
        rows.emplace_back(cells.begin(), cells.end());
    }
    kurbo::render::CheckAnswer checkEvents() override {
        return kurbo::render::CheckAnswer::Continue;
    }
};

} // namespace kurbo::test
