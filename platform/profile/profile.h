// Gathering of profile writes (platform only). While one of these lives, that is while the
// program handles a message, WritePrivateProfileStringA only notes its write; each profile's
// notes reach its file in one commit when the outermost one ends, or earlier when the program
// flushes that profile (WritePrivateProfileStringA with a null section, key and value). The
// dialog manager holds one around every call of a dialog procedure.
#pragma once

class ProfileWriteGathering {
public:
    ProfileWriteGathering();
    ~ProfileWriteGathering();
    ProfileWriteGathering(const ProfileWriteGathering&) = delete;
    ProfileWriteGathering& operator=(const ProfileWriteGathering&) = delete;
};
