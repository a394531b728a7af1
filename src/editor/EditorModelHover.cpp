// Hover: the interface element or mark under the pointer.
#include "editor/EditorModel.h"

namespace pixoranda {

void EditorModel::refreshHover() { }

}
