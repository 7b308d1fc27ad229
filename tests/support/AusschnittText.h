#pragma once
// Lets QCOMPARE print regions with all the digits that tell two doubles apart.
#include "base/Ausschnitt.h"

#include <QString>
#include <QTest>

namespace kurbo {

inline char* toString(const Ausschnitt& region) {
    return QTest::toString(QStringLiteral("(%1, %2, %3, %4)")
                               .arg(region.RealMin, 0, 'g', 17)
                               .arg(region.RealMax, 0, 'g', 17)
                               .arg(region.ImagMin, 0, 'g', 17)
                               .arg(region.ImagMax, 0, 'g', 17));
}

} // namespace kurbo
