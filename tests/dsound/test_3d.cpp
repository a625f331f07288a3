// 3D buffers and the listener: defaults, validation, attenuation by distance, panning by
// direction in the listener's frame.
#include "tests/dsound/DsoundTestSupport.h"

namespace {

// A looping mono source of constant samples is heard through a listener taken from the primary
// buffer. As the input never varies, the rendered level shows the gain directly: 8000 out of 16000
// means one half.
class ThreeD : public OfflineDevice {
protected:
  void SetUp() override {
    OfflineDevice::SetUp();
    // A failed ASSERT in the base set-up returns from that function alone, so this one has to stop
    // itself before using the device.
    if (HasFatalFailure()) {
      return;
    }
    // The primary buffer needs the 3D flag to offer the listener, and takes neither a size nor a
    // format.
    DSBUFFERDESC P = BufferDesc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
    ASSERT_EQ(Ds->CreateSoundBuffer(&P, &Primary, nullptr), DS_OK);
    Listener = Query<IDirectSound3DListener>(Primary, TIID::DirectSound3DListener);
    // 400 bytes are 200 mono frames of 16 bits, matching the 200 samples written below.
    Source = Make(44100, 16, 1, 400, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY);
    std::vector<int16_t> S(200, kLevel);
    ASSERT_EQ(WriteBuffer(Source, 0, S.data(), 400), DS_OK);
    Source3D = Query<IDirectSound3DBuffer8>(Source, TIID::DirectSound3DBuffer8);
    ASSERT_EQ(Source->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  }
  void TearDown() override {
    // Source3D is the last interface obtained, so null means that set-up stopped early and the
    // other pointers may be null too.
    if (Source3D) {
      // Each interface has its own count, so each reports 0 on its single release. They go before
      // the base class releases the device.
      EXPECT_EQ(Source3D->Release(), 0u);
      EXPECT_EQ(Source->Release(), 0u);
      EXPECT_EQ(Listener->Release(), 0u);
      EXPECT_EQ(Primary->Release(), 0u);
    }
    OfflineDevice::TearDown();
  }
  DS3DBUFFER Params() {
    DS3DBUFFER P{};
    P.dwSize = sizeof(P);
    EXPECT_EQ(Source3D->GetAllParameters(&P), DS_OK);
    return P;
  }
  // Reads the current parameters first, so the mode and cone settings survive. The distances do
  // not: a call without them sets the minimum to 1 and the maximum to 1e9 again. DS3D_IMMEDIATE
  // makes the change count for the next render.
  void Place(float X, float Y, float Z, float Min = 1.0f, float Max = 1e9f) {
    DS3DBUFFER P = Params();
    P.vPosition = {X, Y, Z};
    P.flMinDistance = Min;
    P.flMaxDistance = Max;
    ASSERT_EQ(Source3D->SetAllParameters(&P, DS3D_IMMEDIATE), DS_OK);
  }
  // The left and right levels of the next rendered frames (all equal while the source is still).
  std::pair<int, int> Levels() {
    const std::vector<int16_t> Out = Render(64);
    // Samples are interleaved, left at even and right at odd indices. The loop starts at the
    // second frame and compares each one with the first.
    for (size_t I = 2; I < Out.size(); I += 2) {
      EXPECT_EQ(Out[I], Out[0]);
      EXPECT_EQ(Out[I + 1], Out[1]);
    }
    return {Out[0], Out[1]};
  }

  // Divides exactly by 2 and 4, so the attenuated levels can be compared without a tolerance.
  static constexpr int16_t kLevel = 16000;
  IDirectSoundBuffer* Primary = nullptr;
  IDirectSound3DListener* Listener = nullptr;
  IDirectSoundBuffer* Source = nullptr;
  IDirectSound3DBuffer8* Source3D = nullptr;
};

TEST_F(ThreeD, Defaults) {
  const DS3DBUFFER P = Params();
  EXPECT_EQ(P.dwSize, 64u);
  EXPECT_EQ(P.vPosition.x, 0.0f);
  EXPECT_EQ(P.vPosition.y, 0.0f);
  EXPECT_EQ(P.vPosition.z, 0.0f);
  EXPECT_EQ(P.dwInsideConeAngle, 360u);
  EXPECT_EQ(P.dwOutsideConeAngle, 360u);
  EXPECT_EQ(P.vConeOrientation.z, 1.0f);
  EXPECT_EQ(P.lConeOutsideVolume, 0);
  EXPECT_EQ(P.flMinDistance, 1.0f);
  EXPECT_EQ(P.flMaxDistance, 1e9f);
  EXPECT_EQ(P.dwMode, DS3DMODE_NORMAL);
  DS3DLISTENER L{};
  L.dwSize = sizeof(L);
  ASSERT_EQ(Listener->GetAllParameters(&L), DS_OK);
  EXPECT_EQ(L.dwSize, 64u);
  EXPECT_EQ(L.vOrientFront.z, 1.0f);
  EXPECT_EQ(L.vOrientTop.y, 1.0f);
  EXPECT_EQ(L.flDistanceFactor, 1.0f);
  EXPECT_EQ(L.flRolloffFactor, 1.0f);
  EXPECT_EQ(L.flDopplerFactor, 1.0f);
  // At the listener's own position the source is heard unchanged.
  EXPECT_EQ(Levels(), std::make_pair(int(kLevel), int(kLevel)));
}

TEST_F(ThreeD, ParametersAreValidatedAndReadBack) {
  // P is a set that the buffer accepts. Each bad case below starts from a copy of it and spoils
  // one field, so a refusal can come from that field alone.
  DS3DBUFFER P = Params();
  P.vPosition = {1, 2, 3};
  P.flMinDistance = 5.0f;
  P.flMaxDistance = 100.0f;
  ASSERT_EQ(Source3D->SetAllParameters(&P, DS3D_IMMEDIATE), DS_OK);
  const DS3DBUFFER Q = Params();
  // Comparing the raw bytes requires every field to come back as it was set.
  EXPECT_EQ(std::memcmp(&P, &Q, sizeof(P)), 0);

  auto Refused = [&](DS3DBUFFER Bad) { return Source3D->SetAllParameters(&Bad, DS3D_IMMEDIATE) == DSERR_INVALIDPARAM; };
  DS3DBUFFER Bad = P;
  Bad.dwSize = 63;
  EXPECT_TRUE(Refused(Bad));
  Bad = P;
  Bad.flMinDistance = 0.0f;
  EXPECT_TRUE(Refused(Bad));
  Bad = P;
  // Below the minimum distance of 5 set above.
  Bad.flMaxDistance = 4.0f;
  EXPECT_TRUE(Refused(Bad));
  Bad = P;
  // NaN makes every ordered comparison false, so a plain test for "too small" or "too large" would
  // let it through.
  Bad.vPosition.x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(Refused(Bad));
  Bad = P;
  // One past the three modes: normal, head-relative and disabled.
  Bad.dwMode = 3;
  EXPECT_TRUE(Refused(Bad));
  EXPECT_EQ(Source3D->SetAllParameters(nullptr, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(Source3D->GetAllParameters(nullptr), DSERR_INVALIDPARAM);
  const DS3DBUFFER After = Params();
  EXPECT_EQ(std::memcmp(&P, &After, sizeof(P)), 0) << "refused values change nothing";

  DS3DLISTENER L{};
  ASSERT_EQ(Listener->GetAllParameters(&L), DS_OK);
  DS3DLISTENER BadL = L;
  BadL.dwSize = 60;
  EXPECT_EQ(Listener->SetAllParameters(&BadL, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  BadL = L;
  // With both vectors on one line their cross product is zero, which leaves no direction for the
  // listener's right.
  BadL.vOrientTop = {0, 0, 2};  // parallel to the front
  EXPECT_EQ(Listener->SetAllParameters(&BadL, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  BadL = L;
  BadL.flDistanceFactor = 0.0f;
  EXPECT_EQ(Listener->SetAllParameters(&BadL, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  // The untouched values are accepted, so the refusals above came from the changed fields.
  EXPECT_EQ(Listener->SetAllParameters(&L, DS3D_IMMEDIATE), DS_OK);
}

// Beyond the minimum distance the gain is min / distance: 1/1, 1/2 and 1/4 for the first three
// places, then 5/10 with a minimum of 5.
TEST_F(ThreeD, AttenuationHalvesAtTwiceTheMinimumDistance) {
  Place(0, 0, 1);
  EXPECT_EQ(Levels(), std::make_pair(16000, 16000));
  Place(0, 0, 2);
  EXPECT_EQ(Levels(), std::make_pair(8000, 8000));
  Place(0, 0, 4);
  EXPECT_EQ(Levels(), std::make_pair(4000, 4000));
  Place(0, 0, 10, 5.0f, 100.0f);
  EXPECT_EQ(Levels(), std::make_pair(8000, 8000));
  Place(0, 0, 3, 5.0f, 100.0f);
  EXPECT_EQ(Levels(), std::make_pair(16000, 16000)) << "inside the minimum distance: full level";
  // The distance counts as the maximum of 2 once it is past it, so the gain is 1/2 and not 1/8.
  Place(0, 0, 8, 1.0f, 2.0f);
  EXPECT_EQ(Levels(), std::make_pair(8000, 8000)) << "no further attenuation past the maximum";
  Place(0, -2, 0);
  EXPECT_EQ(Levels(), std::make_pair(8000, 8000)) << "below the listener is neither left nor right";
}

// At distance 2 the nearer side carries the full attenuated level of 8000. Panning lowers the
// farther side without silencing it.
TEST_F(ThreeD, PansByDirection) {
  Place(-2, 0, 0);
  auto [L, R] = Levels();
  EXPECT_EQ(L, 8000);
  EXPECT_LT(R, L);
  EXPECT_GT(R, 0);
  Place(2, 0, 0);
  std::tie(L, R) = Levels();
  EXPECT_EQ(R, 8000);
  EXPECT_LT(L, R);
  Place(1, 0, 1);  // front right: between the two
  auto [L2, R2] = Levels();
  EXPECT_LT(L2, R2);
  // This place is nearer, at about 1.41, so absolute levels cannot be compared with those above.
  // The ratio of left to right leaves distance out; it must lie closer to 1 than for a source
  // fully to the right.
  EXPECT_GT(L2 * 1.0 / R2, L * 1.0 / R);
}

TEST_F(ThreeD, TheListenersFrameDecides) {
  DS3DLISTENER L{};
  ASSERT_EQ(Listener->GetAllParameters(&L), DS_OK);
  // Facing +x with +y up, the listener's right is -z.
  L.vOrientFront = {1, 0, 0};
  L.vOrientTop = {0, 1, 0};
  L.vPosition = {10, 0, 0};
  ASSERT_EQ(Listener->SetAllParameters(&L, DS3D_IMMEDIATE), DS_OK);
  // Relative to the listener at (10, 0, 0) this is 2 along -z: on the right, at half level.
  Place(10, 0, -2);
  auto [Left, Right] = Levels();
  EXPECT_EQ(Right, 8000);
  EXPECT_LT(Left, Right);
  Place(14, 0, 0);  // straight ahead, 4 away
  EXPECT_EQ(Levels(), std::make_pair(4000, 4000));
  // Head-relative positions ignore where the listener is.
  DS3DBUFFER P = Params();
  P.dwMode = DS3DMODE_HEADRELATIVE;
  // The axes are the head's own here: -x is left although the listener faces +x in the world.
  // Taken as a world direction it would lie behind, with both sides equal.
  P.vPosition = {-2, 0, 0};
  ASSERT_EQ(Source3D->SetAllParameters(&P, DS3D_IMMEDIATE), DS_OK);
  std::tie(Left, Right) = Levels();
  EXPECT_EQ(Left, 8000);
  EXPECT_LT(Right, Left);
  // The position stays at distance 2 to the left, yet neither attenuation nor panning applies any
  // more.
  P.dwMode = DS3DMODE_DISABLE;
  ASSERT_EQ(Source3D->SetAllParameters(&P, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(Levels(), std::make_pair(16000, 16000));
}

TEST_F(ThreeD, RolloffScalesTheAttenuation) {
  DS3DLISTENER L{};
  ASSERT_EQ(Listener->GetAllParameters(&L), DS_OK);
  // A factor of 0 removes the distance from the formula given below: 1 / (1 + 0 * 99) = 1.
  L.flRolloffFactor = 0.0f;
  ASSERT_EQ(Listener->SetAllParameters(&L, DS3D_IMMEDIATE), DS_OK);
  Place(0, 0, 100);
  EXPECT_EQ(Levels(), std::make_pair(16000, 16000));
  L.flRolloffFactor = 3.0f;  // min / (min + 3 (d - min)) = 1 / 4 at d = 2
  ASSERT_EQ(Listener->SetAllParameters(&L, DS3D_IMMEDIATE), DS_OK);
  Place(0, 0, 2);
  EXPECT_EQ(Levels(), std::make_pair(4000, 4000));
}

TEST_F(ThreeD, PlainBuffersIgnoreTheListener) {
  // Silences the 3D source, so the mix holds the plain buffer alone.
  ASSERT_EQ(Source->Stop(), DS_OK);
  IDirectSoundBuffer* Plain = Make(44100, 16, 1, 400);
  std::vector<int16_t> S(200, 1000);
  ASSERT_EQ(WriteBuffer(Plain, 0, S.data(), 400), DS_OK);
  ASSERT_EQ(Plain->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DS3DLISTENER L{};
  ASSERT_EQ(Listener->GetAllParameters(&L), DS_OK);
  // About 173 away: were distance applied, a level of 1000 would fall to about 6.
  L.vPosition = {100, 100, 100};
  ASSERT_EQ(Listener->SetAllParameters(&L, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(Levels(), std::make_pair(1000, 1000));
  EXPECT_EQ(Plain->Release(), 0u);
}

// The parameters are copied when the duplicate is made, and from then on each buffer keeps its
// own.
TEST_F(ThreeD, DuplicatesStartWithTheOriginals3DParameters) {
  Place(0, 0, 2);
  IDirectSoundBuffer* Dup = nullptr;
  ASSERT_EQ(Ds->DuplicateSoundBuffer(Source, &Dup), DS_OK);
  auto* Dup3D = Query<IDirectSound3DBuffer8>(Dup, TIID::DirectSound3DBuffer8);
  // The size field is left at 0 here; reading the parameters succeeds without it.
  DS3DBUFFER P{};
  ASSERT_EQ(Dup3D->GetAllParameters(&P), DS_OK);
  EXPECT_EQ(P.vPosition.z, 2.0f);
  Place(0, 0, 4);  // the original moves on its own
  ASSERT_EQ(Dup3D->GetAllParameters(&P), DS_OK);
  EXPECT_EQ(P.vPosition.z, 2.0f);
  EXPECT_EQ(Dup3D->Release(), 0u);
  EXPECT_EQ(Dup->Release(), 0u);
}

}  // namespace
