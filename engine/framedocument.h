#pragma once
// The frame document has no threads: it lives with the document code now. This name stays
// only while branches that include it are merged.
#include "core/document/framedocument.h"
