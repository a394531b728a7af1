#pragma once
#include "model/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace pixoranda {

// The agent server's one UI resource: a small page that hosts able to show app resources put in
// the chat in place of a preview tool's result. It shows the picture, a status line and the steps
// applied, opens the picture full size, and saves it through the export tool on the user's click.
constexpr const char* previewResourceURI = "ui://pixoranda/preview-v5";

// The entry of resources/list.
Json previewResourceEntry();
// The read result for a uri that begins "ui://pixoranda/preview" (any version suffix), echoing
// the uri; nothing for any other uri.
std::optional<Json> readPreviewResource(const std::string& uri);

// The page as it is stored, with the logo's placeholder still in it.
std::string_view previewPageTemplate();

}
