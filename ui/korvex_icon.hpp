// The program's icon for its windows, at every size it is rendered in.
#pragma once

#include <QIcon>

namespace korvex {

QIcon KorvexIcon();

}  // namespace korvex
