/*
 * Holds the process's one settings record, shared by store, dialog and saver window.
 */
#include "config/settings.h"

SaverSettingsRecord SaverSettings;
