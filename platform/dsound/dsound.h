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
inline constexpr DSRESULT DSERR_NOAGGREGATION = static_cast<DSRESULT>(0x80040110);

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
inline constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
inline constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2;
inline constexpr uint32_t DS3D_IMMEDIATE = 0;
inline constexpr uint32_t DS3D_DEFERRED = 1;  // accepted, and applied at once like DS3D_IMMEDIATE
inline constexpr uint32_t DS3DMODE_NORMAL = 0;
inline constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
inline constexpr uint32_t DS3DMODE_DISABLE = 2;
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

// dwSize: 36 (the published size, with 32-bit pointers) or sizeof(DSBUFFERDESC).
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
// referenced. Release returns the references left on that interface (a Release on an interface
// already at 0, while the object still lives through another, is ignored and returns 0).
// Asking QueryInterface for the interface itself returns the same pointer, one reference more.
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
// A buffer whose device was released answers DSERR_BUFFERLOST (Release still works).
// The primary buffer has no memory here: its cursors read 0, Lock gives DSERR_PRIOLEVELNEEDED,
// Play and Stop succeed and change nothing (the output runs while the device is open).
// The whole frames of a secondary buffer play; a trailing partial frame (a size that is not a
// multiple of nBlockAlign) is kept but never played, and the cursor wraps before it.
class IDirectSoundBuffer : public IUnknown {
public:
  // Play cursor: the next byte the mixer will read. Write cursor: the first byte that may still
  // be written safely; the mixer reads buffer memory only while it mixes, so it equals the play
  // cursor. Both move by the frames the mixer consumed, never by wall time. Either may be null.
  virtual DSRESULT GetCurrentPosition(uint32_t* PlayCursor, uint32_t* WriteCursor) = 0;
  // Rounded down to a frame and clamped to the last frame; sets no event.
  virtual DSRESULT SetCurrentPosition(uint32_t Position) = 0;
  // Writable regions for Bytes bytes from Offset; the second region is the part wrapped to the
  // start (null, 0 when none; with Ptr2 or Bytes2 null only the first region is locked). What
  // is written becomes audible at Unlock; the regions hold the committed contents. Bytes 0,
  // Bytes above the buffer size or Offset at or past it: DSERR_INVALIDPARAM. One lock at a time
  // on a buffer's memory, which its duplicates share: DSERR_INVALIDCALL while another is out.
  // Flags: 0, DSBLOCK_FROMWRITECURSOR (Offset ignored), DSBLOCK_ENTIREBUFFER (Bytes ignored).
  // Allocates nothing.
  virtual DSRESULT Lock(uint32_t Offset, uint32_t Bytes, void** Ptr1, uint32_t* Bytes1, void** Ptr2,
                        uint32_t* Bytes2, uint32_t Flags) = 0;
  // Commits Bytes1 at Ptr1 and Bytes2 at Ptr2 (at most what Lock gave, with Lock's pointers;
  // otherwise DSERR_INVALIDPARAM and the lock stays out). Bytes locked but not committed keep
  // their old contents.
  virtual DSRESULT Unlock(void* Ptr1, uint32_t Bytes1, void* Ptr2, uint32_t Bytes2) = 0;
  // Reserved must be 0; Priority is ignored. From the current position; with DSBPLAY_LOOPING
  // until stopped, otherwise to the end once, after which the buffer stops, its cursor goes
  // back to 0 and the stop event is set. Play while playing only takes the new looping flag.
  virtual DSRESULT Play(uint32_t Reserved, uint32_t Priority, uint32_t Flags) = 0;
  // Keeps the position; sets the DSBPN_OFFSETSTOP event when the buffer was playing.
  virtual DSRESULT Stop() = 0;

protected:
  ~IDirectSoundBuffer() = default;
};
using IDirectSoundBuffer8 = IDirectSoundBuffer;

class IDirectSoundNotify : public IUnknown {
public:
  // Each event is set when the play cursor reaches its offset (starting to play at an offset
  // reaches it), the DSBPN_OFFSETSTOP one when the buffer stops.
  // Mixing n bytes from cursor p reaches the offsets o with p < o <= p + n around the buffer;
  // offset 0 (and any offset inside a trailing partial frame) is reached at the wrap, not at the
  // end of a one-shot play. Replaces all earlier positions (Count 0 removes them). Only while
  // stopped (else DSERR_INVALIDCALL); an offset at or past the size that is not
  // DSBPN_OFFSETSTOP, or a null event: DSERR_INVALIDPARAM. Offered on every secondary buffer,
  // with or without DSBCAPS_CTRLPOSITIONNOTIFY. The events must outlive the positions (the
  // device's release, a new SetNotificationPositions, or the buffer's last Release).
  virtual DSRESULT SetNotificationPositions(uint32_t Count, const DSBPOSITIONNOTIFY* Positions) = 0;

protected:
  ~IDirectSoundNotify() = default;
};

// Offered by buffers made with DSBCAPS_CTRL3D (mono or stereo). The mixer attenuates by
// distance from the listener, gain = min / (min + rolloff * (d - min)) with d held between the
// minimum and maximum distances, and pans by the direction in the listener's frame (a source
// fully to one side keeps a quarter of its level on the far ear). Velocity, cones and Doppler
// are stored, not heard. Defaults: position (0,0,0), cone angles 360, cone orientation (0,0,1),
// outside volume 0, minimum 1, maximum 1e9, mode DS3DMODE_NORMAL. Set checks dwSize == 64,
// finite values, 0 < min <= max, angles up to 360 with inside <= outside, mode up to
// DS3DMODE_DISABLE. Apply: DS3D_IMMEDIATE or DS3D_DEFERRED, both take effect at once.
class IDirectSound3DBuffer8 : public IUnknown {
public:
  virtual DSRESULT GetAllParameters(DS3DBUFFER* Params) = 0;
  virtual DSRESULT SetAllParameters(const DS3DBUFFER* Params, uint32_t Apply) = 0;

protected:
  ~IDirectSound3DBuffer8() = default;
};

// Offered by the primary buffer once it was asked for with DSBCAPS_CTRL3D. Defaults: position
// (0,0,0), front (0,0,1), top (0,1,0), factors 1. Set checks dwSize == 64, finite values, front
// and top neither zero nor parallel, distance factor > 0, rolloff and Doppler 0 to 10.
class IDirectSound3DListener : public IUnknown {
public:
  virtual DSRESULT GetAllParameters(DS3DLISTENER* Params) = 0;
  virtual DSRESULT SetAllParameters(const DS3DLISTENER* Params, uint32_t Apply) = 0;

protected:
  ~IDirectSound3DListener() = default;
};

// The device. Releasing its last reference closes the output and disposes of every buffer made
// from it, whatever references they still hold. Buffers hold no reference on the device.
// Initialize, SetCooperativeLevel, CreateSoundBuffer and the last Release: main thread.
class IDirectSound8 : public IUnknown {
public:
  // Opens the default output device (Device null or all zero) through the current backend
  // factory; DS_OK only when a device really opened, else DSERR_NODRIVER and the device stays
  // unusable (a later Initialize may try again). Once open: DSERR_ALREADYINITIALIZED.
  virtual DSRESULT Initialize(const TGuid* Device) = 0;
  // DS_OK once initialised (there is nothing to share on this platform).
  virtual DSRESULT SetCooperativeLevel(void* Window, uint32_t Level) = 0;
  // DSBCAPS_PRIMARYBUFFER: the device's one primary buffer (asking again gives the same object,
  // one reference more); no size, no format. Otherwise a secondary buffer: PCM, 8-bit unsigned
  // or 16-bit signed, 1 or 2 channels, 1000 to 192000 Hz, nBlockAlign and nAvgBytesPerSec
  // consistent, dwBufferBytes from one block to 64 MiB (any multiple or not). Bad descriptors:
  // DSERR_INVALIDPARAM; before Initialize: DSERR_UNINITIALIZED; Outer: DSERR_NOAGGREGATION.
  // The new buffer is stopped at 0 and silent.
  virtual DSRESULT CreateSoundBuffer(const DSBUFFERDESC* Desc, IDirectSoundBuffer** Buffer,
                                     IUnknown* Outer) = 0;
  // A second buffer over the same samples, with its own cursors, play state and notifications
  // (none at first), stopped at 0, with the original's 3D parameters. Not for the primary
  // buffer (DSERR_INVALIDCALL) nor for a buffer of another device (DSERR_INVALIDPARAM).
  virtual DSRESULT DuplicateSoundBuffer(IDirectSoundBuffer* Original, IDirectSoundBuffer** Duplicate) = 0;

protected:
  ~IDirectSound8() = default;
};

// Stands in for creating the device object through the component system.
DSRESULT DirectSoundCreate8(IDirectSound8** Device);

// Process start-up and shutdown of the sound service; each once, on the main thread (further
// calls do nothing). Neither is needed to use the service. Startup sets SDL's hint against
// signal handlers; SDL itself starts only when a device opens. Shutdown frees the shells of
// buffers still referenced after their device went (the family keeps a notify interface):
// after it no interface of a released device may be used.
void SoundServiceStartup();
void SoundServiceShutdown();
