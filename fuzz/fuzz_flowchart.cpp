// The flowchart's layout on any program, my-command names of any characters included: every
// arrow joins two boxes, and every box and arrow lies inside the picture.
#include "model/Cp932.h"
#include "pictures/Flowchart.h"
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {
bool Inside(const QPointF& p, const QSizeF& size) {
    return std::isfinite(p.x()) && std::isfinite(p.y()) && p.x() >= -0.01 && p.y() >= -0.01 &&
           p.x() <= size.width() + 0.01 && p.y() <= size.height() + 0.01;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Code page 932 as the files hold it, and UTF-8 for the characters it cannot hold.
    for (const QString& text : {DecodeCp932(bytes), QString::fromUtf8(bytes)}) {
        const QStringList lines = text.split(QLatin1Char('\n')).mid(0, 100);
        const FlowchartLayout layout = layoutFlowchart(lines);
        for (const FlowBox& box : layout.boxes) {
            if (!Inside(box.rect.topLeft(), layout.size) ||
                !Inside(box.rect.bottomRight(), layout.size))
                __builtin_trap();
        }
        for (const FlowEdge& edge : layout.edges) {
            if (edge.source < 0 || edge.source >= layout.boxes.size() || edge.target < 0 ||
                edge.target >= layout.boxes.size())
                __builtin_trap();
            for (const QPointF& p : edge.points) {
                if (!Inside(p, layout.size))
                    __builtin_trap();
            }
        }
        for (int line = 1; line <= lines.size(); ++line) {
            const int box = layout.boxOfLine(line);
            if (box >= layout.boxes.size() || (box >= 0 && layout.boxes[box].line != line))
                __builtin_trap();
        }
    }
    return 0;
}
