// The live clipboard: the lazy promise of the finished picture renewed after every edit.
#include "editor/EditorModel.h"

namespace pixoranda {

void EditorModel::publishLive() { }

}
