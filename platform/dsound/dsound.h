// The sound service: buffers, cursors, position notification, 3D parameters and a listener,
// mixed in software onto one output device. Reference-counted interfaces; results are 32-bit
// codes, 0 for success.
#pragma once

#include <cstdint>

class TEvent;

using DSRESULT = int32_t;

inline constexpr DSRESULT DS_OK = 0;
inline constexpr DSRESULT DSERR_GENERIC = static_cast<DSRESULT>(0x80004005);
inline constexpr DSRESULT DSERR_INVALIDPARAM = static_cast<DSRESULT>(0x80070057);
inline constexpr DSRESULT DSERR_NOINTERFACE = static_cast<DSRESULT>(0x80004002);
inline constexpr DSRESULT DSERR_OUTOFMEMORY = static_cast<DSRESULT>(0x8007000E);
inline constexpr DSRESULT DSERR_NODRIVER = static_cast<DSRESULT>(0x88780078);
inline constexpr DSRESULT DSERR_UNINITIALIZED = static_cast<DSRESULT>(0x887800AA);
inline constexpr DSRESULT DSERR_ALREADYINITIALIZED = static_cast<DSRESULT>(0x88780082);
inline constexpr DSRESULT DSERR_INVALIDCALL = static_cast<DSRESULT>(0x88780032);
inline constexpr DSRESULT DSERR_BUFFERLOST = static_cast<DSRESULT>(0x88780096);
inline constexpr DSRESULT DSERR_CONTROLUNAVAIL = static_cast<DSRESULT>(0x8878001E);
inline constexpr DSRESULT DSERR_PRIOLEVELNEEDED = static_cast<DSRESULT>(0x88780046);

// Interface identifiers for QueryInterface.
enum class TIID {
  DirectSound8,
  DirectSoundBuffer,
  DirectSoundBuffer8,
  DirectSoundNotify,
  DirectSound3DBuffer8,
  DirectSound3DListener,
};

// Buffer capability flags.
inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
inline constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
inline constexpr uint32_t DSBCAPS_CTRLFX = 0x200;
inline constexpr uint32_t DSBCAPS_STICKYFOCUS = 0x4000;
inline constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

inline constexpr uint32_t DSSCL_PRIORITY = 2;
inline constexpr uint32_t DSBPLAY_LOOPING = 1;
inline constexpr uint32_t DSBPN_OFFSETSTOP = 0xFFFFFFFF;
inline constexpr uint32_t DS3D_IMMEDIATE = 0;
inline constexpr uint32_t DS3DMODE_NORMAL = 0;
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

struct TGuid {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
};

struct DSBUFFERDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwReserved;
  WAVEFORMATEX* lpwfxFormat;
  TGuid guid3DAlgorithm;
};

struct DSBPOSITIONNOTIFY {
  uint32_t dwOffset;
  TEvent* hEventNotify;
};

struct D3DVECTOR {
  float x, y, z;
};

struct DS3DBUFFER {
  uint32_t dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  uint32_t dwInsideConeAngle;
  uint32_t dwOutsideConeAngle;
  D3DVECTOR vConeOrientation;
  int32_t lConeOutsideVolume;
  float flMinDistance;
  float flMaxDistance;
  uint32_t dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64);

struct DS3DLISTENER {
  uint32_t dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  D3DVECTOR vOrientFront;
  D3DVECTOR vOrientTop;
  float flDistanceFactor;
  float flRolloffFactor;
  float flDopplerFactor;
};
static_assert(sizeof(DS3DLISTENER) == 64);

// Every interface counts its own references; an object lives while any of its interfaces is
// referenced. Release returns the references left on that interface.
class IUnknown {
public:
  virtual DSRESULT QueryInterface(TIID Iid, void** Out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  ~IUnknown() = default;
};

// A secondary or primary buffer. IDirectSoundBuffer8 is the same interface here.
// Thread-safe: the main thread, notification threads and the mixer may call at once.
class IDirectSoundBuffer : public IUnknown {
public:
  // Play cursor: the next byte the mixer will read. Write cursor: the first byte that may still
  // be written safely; the mixer reads buffer memory only while it mixes, so it equals the play
  // cursor.
  virtual DSRESULT GetCurrentPosition(uint32_t* PlayCursor, uint32_t* WriteCursor) = 0;
  virtual DSRESULT SetCurrentPosition(uint32_t Position) = 0;
  // Writable regions for Bytes bytes from Offset; the second region is the part wrapped to the
  // start (null, 0 when none). What is written becomes audible at Unlock. One lock at a time.
  virtual DSRESULT Lock(uint32_t Offset, uint32_t Bytes, void** Ptr1, uint32_t* Bytes1, void** Ptr2,
                        uint32_t* Bytes2, uint32_t Flags) = 0;
  virtual DSRESULT Unlock(void* Ptr1, uint32_t Bytes1, void* Ptr2, uint32_t Bytes2) = 0;
  virtual DSRESULT Play(uint32_t Reserved, uint32_t Priority, uint32_t Flags) = 0;
  virtual DSRESULT Stop() = 0;

protected:
  ~IDirectSoundBuffer() = default;
};
using IDirectSoundBuffer8 = IDirectSoundBuffer;

class IDirectSoundNotify : public IUnknown {
public:
  // Each event is set when the play cursor reaches its offset (starting to play at an offset
  // reaches it), the DSBPN_OFFSETSTOP one when the buffer stops.
  virtual DSRESULT SetNotificationPositions(uint32_t Count, const DSBPOSITIONNOTIFY* Positions) = 0;

protected:
  ~IDirectSoundNotify() = default;
};

class IDirectSound3DBuffer8 : public IUnknown {
public:
  virtual DSRESULT GetAllParameters(DS3DBUFFER* Params) = 0;
  virtual DSRESULT SetAllParameters(const DS3DBUFFER* Params, uint32_t Apply) = 0;

protected:
  ~IDirectSound3DBuffer8() = default;
};

class IDirectSound3DListener : public IUnknown {
public:
  virtual DSRESULT GetAllParameters(DS3DLISTENER* Params) = 0;
  virtual DSRESULT SetAllParameters(const DS3DLISTENER* Params, uint32_t Apply) = 0;

protected:
  ~IDirectSound3DListener() = default;
};

// The device. Releasing its last reference closes the output and disposes of every buffer made
// from it, whatever references they still hold.
class IDirectSound8 : public IUnknown {
public:
  // Opens the default output device; DS_OK only when a device really opened.
  virtual DSRESULT Initialize(const TGuid* Device) = 0;
  virtual DSRESULT SetCooperativeLevel(void* Window, uint32_t Level) = 0;
  virtual DSRESULT CreateSoundBuffer(const DSBUFFERDESC* Desc, IDirectSoundBuffer** Buffer,
                                     IUnknown* Outer) = 0;
  // A second buffer over the same samples, with its own cursors and state.
  virtual DSRESULT DuplicateSoundBuffer(IDirectSoundBuffer* Original, IDirectSoundBuffer** Duplicate) = 0;

protected:
  ~IDirectSound8() = default;
};

// Stands in for creating the device object through the component system.
DSRESULT DirectSoundCreate8(IDirectSound8** Device);

// Process start-up and shutdown of the sound service; each once, on the main thread.
void SoundServiceStartup();
void SoundServiceShutdown();
