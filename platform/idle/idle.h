// cosmoria --idle SECONDS: the watch that starts the full-screen saver whenever the session has
// been idle that long, and waits for it to end; until SIGTERM or SIGINT (status 0, its saver ended
// too). Its own errors are one line and status 2.
#pragma once

int RunIdleWatch(int seconds);
