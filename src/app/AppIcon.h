#pragma once

#include <QIcon>

namespace qm {

// The program's icon: a small quilt of four patches, drawn at run time in the sizes trays ask
// for. Drawn once; later calls share the same pixmaps.
QIcon appIcon();

}  // namespace qm
