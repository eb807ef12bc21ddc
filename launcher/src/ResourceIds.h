#pragma once

// Shared by the resource script and the code that reads the resources.
#define PALVORENTH_ICON_ID 1
#define PALVORENTH_CARRIED_ARCHIVE_ID 100
