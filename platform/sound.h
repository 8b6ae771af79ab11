// sound.h -- the sound library the music wrapper calls: start-up, the
// interactive output set-up on the text screen, XM modules read through a
// file layer the program may replace, looping playback, and timer callbacks
// clocked by the audio actually heard. Functions answer 1 (TRUE) on success
// and 0 on failure, with the reason in MIDASgetLastError().
#pragma once
#include <cstdint>

typedef struct SoundModule* MIDASmodule;
typedef int MIDASmodulePlayHandle;
typedef void (*MIDAScallback)();

// The library reads module files through these; each returns 0 or an error
// code. A program replaces them to hand over modules it keeps in memory.
struct MIDASfileFunctions {
  int (*open)(const char* name, void** file);
  int (*read)(void* file, void* buffer, uint32_t bytes);
  int (*seek)(void* file, int32_t offset, int mode);  // 1 absolute, 2 relative, 3 from the end
  int (*size)(void* file, int32_t* size);
  int (*position)(void* file, int32_t* position);
  int (*close)(void* file);
};

// Error codes.
enum {
  MIDAS_errOK = 0,
  MIDAS_errUndefined = 1,
  MIDAS_errOutOfMemory = 2,
  MIDAS_errNotStarted = 3,
  MIDAS_errNoOutput = 4,
  MIDAS_errOutputFailed = 5,
  MIDAS_errBadModule = 6,
  MIDAS_errFileNotFound = 7,
  MIDAS_errFileRead = 8,
  MIDAS_errFileSeek = 9,
  MIDAS_errBadHandle = 10,
  MIDAS_errBadCallbackRate = 11,
  MIDAS_errConfigFile = 12,
  MIDAS_errInvalidArguments = 22,
};

int MIDASstartup();
int MIDASconfig();  // 0 with last error 0: the user left the set-up
int MIDASinit();
int MIDASsetFileFunctions(const MIDASfileFunctions* fns);
MIDASmodule MIDASloadModule(const char* fileName);
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loopSong);
int MIDASstopModule(MIDASmodulePlayHandle handle);
int MIDASfreeModule(MIDASmodule module);
int MIDASsetTimerCallbacks(uint32_t rate, int displaySync, MIDAScallback preVR, MIDAScallback immVR,
                           MIDAScallback inVR);
int MIDASremoveTimerCallbacks();
int MIDASclose();
int MIDASgetLastError();
const char* MIDASgetErrorMessage(int errorCode);
