// The in-place text draft and its commit.
#include "editor/EditorModel.h"

namespace pixoranda {

void EditorModel::commitTextDraft(bool) { }

}
