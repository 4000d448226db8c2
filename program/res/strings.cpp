// The program's string table.
#include "platform/resources.h"
#include "res/resource.h"

// Loaded names must fit SettingNamesRecord: a key has room for 19 characters and the terminator.
// In "control.ini" the dot is the eighth character, which ProfileValue requires before it touches
// the file.
const StringResource ModuleStrings[] = {
    {DescriptionString, "Cosmoria"},
    {SpeedKeyString, "Speed"},
    {RandomKeyString, "Random"},
    {NumGalaxyKeyString, "NumGalaxy"},
    {WrapKeyString, "Wrap"},
    {EraseKeyString, "Erase"},
    {StarSizeKeyString, "StarSize"},
    {ClsKeyString, "Cls"},
    {ProfileFileString, "control.ini"},
    {ShortNameString, "Cosmoria32"},  // in the table, never loaded
    {SectionString, "Screen Saver.Cosmoria"},
};

const size_t ModuleStringCount = sizeof ModuleStrings / sizeof ModuleStrings[0];
