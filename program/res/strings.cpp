// The program's string table.
#include "platform/resources.h"

const StringResource ModuleStrings[] = {
    {1, "Cosmoria"},
    {100, "Speed"},
    {101, "Random"},
    {102, "NumGalaxy"},
    {103, "Wrap"},
    {104, "Erase"},
    {105, "StarSize"},
    {106, "Cls"},
    {1001, "control.ini"},
    {1002, "Cosmoria32"},  // in the table, never loaded
    {1007, "Screen Saver.Cosmoria"},
};

const size_t ModuleStringCount = sizeof ModuleStrings / sizeof ModuleStrings[0];
