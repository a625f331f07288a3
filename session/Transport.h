// Playback of a document: the sound device, the player that decodes the document's song with its
// table applied, and the output that streams the player to the device's channel 0. The main
// window and the seam inspector both play through one transport.
#pragma once

#include "document/LoopDocument.h"
#include "engine/OggDataLib.h"
#include "output/SoundOutput.h"
#include "sound/vexa.h"


// Threads: every call on the owner's thread (the window's). The output's refill runs on the sound
// buffer's notification thread and uses only the player; Close frees the output (which waits for
// a refill under way) before the player.
// Lifetime: the device is made with the transport and freed with it; the player and the output
// exist between Open and Close, and need the decoder module loaded meanwhile.
class TTransport {
public:
  // Makes the device component for OwnerWindow, halting the program on a device error, and
  // loads it. Document is followed through Follow and must outlive the transport.
  TTransport(TLoopDocument& Document, void* OwnerWindow);
  // Closes, then frees the device; what freeing it raises is swallowed (the family reported it).
  ~TTransport();
  TTransport(const TTransport&) = delete;
  TTransport& operator=(const TTransport&) = delete;

  // The player and its output; the decoder module must be loaded.
  void Open();
  // The output, then the player. Safe to call twice. May raise what freeing the output raises;
  // the player is freed all the same.
  void Close();
  bool Opened() const { return FPlayer != nullptr; }

  TVexa& Device() { return *FDevice; }
  // Null while not opened.
  TOggData* Player() const { return FPlayer; }
  TSoundOutput* Output() const { return FOutput; }

  // The document changed (its observer's bits): the player takes a new song before anything shows
  // it, and the table on every change of either.
  void Follow(unsigned Changes);

  void Play();   // from where it stands, repeating at the end
  void Pause();
  void Stop();   // rewound
  // Silent where it is, the position kept (what STOP then a seek back does).
  void Silence();
  void Seek(double Seconds);
  // Where playback stands in stream seconds; -1 while nothing is loaded.
  float Position() const;
  // Whether PLAY runs (and no PAUSE, STOP or end since).
  bool Running() const;
  // Selects entry Index of the document (clamped to 0 … 15).
  void SelectEntry(int Index);

private:
  TLoopDocument& FDocument;
  // Owned; raw, as their destructors may raise (the device's error options).
  TVexa* FDevice = nullptr;
  TOggData* FPlayer = nullptr;
  TSoundOutput* FOutput = nullptr;
};
