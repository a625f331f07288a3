// 3D parameters and listener.
#include "VexaTestSupport.h"

namespace {

using Vexa3D = VexaTest;

// Compares floats exactly, which works because the expected values are stored and copied, not
// calculated.
void ExpectVector(const D3DVECTOR& V, float X, float Y, float Z) {
  EXPECT_EQ(V.x, X);
  EXPECT_EQ(V.y, Y);
  EXPECT_EQ(V.z, Z);
}

void ExpectDefaults(const DS3DBUFFER& P) {
  // 64 bytes: three vectors of 12 and seven fields of 4.
  EXPECT_EQ(P.dwSize, 64u);
  ExpectVector(P.vPosition, 0, 0, 0);
  ExpectVector(P.vVelocity, 0, 0, 0);
  EXPECT_EQ(P.dwInsideConeAngle, 360u);
  EXPECT_EQ(P.dwOutsideConeAngle, 360u);
  ExpectVector(P.vConeOrientation, 0, 0, 1);
  EXPECT_EQ(P.lConeOutsideVolume, 0);
  EXPECT_EQ(P.flMinDistance, 5.0f);
  EXPECT_EQ(P.flMaxDistance, 100.0f);
  EXPECT_EQ(P.dwMode, DS3DMODE_NORMAL);
}

// Starts from the defaults, so the size, cone orientation and mode keep their values. X tells
// records apart: Custom(1) and Custom(42) differ only in vPosition.x.
DS3DBUFFER Custom(float X) {
  TVexaParams3D Defaults;
  DS3DBUFFER P = Defaults.GetParams();
  P.vPosition = {X, 2, 3};
  P.vVelocity = {0.5f, 0, 0};
  P.dwInsideConeAngle = 90;
  P.dwOutsideConeAngle = 180;
  P.lConeOutsideVolume = -600;
  P.flMinDistance = 2.0f;
  P.flMaxDistance = 50.0f;
  return P;
}

// Compares all the bytes whatever dwSize says, so a record with a wrong size can still be checked
// in full. It is stricter than comparing floats: 0.0 and -0.0 would differ.
bool Same(const DS3DBUFFER& L, const DS3DBUFFER& R) { return std::memcmp(&L, &R, sizeof L) == 0; }

TEST_F(Vexa3D, ANewChannelsParametersAreTheDefaults) {
  auto V = MakeVexa();
  TVexaChannel* C = V->GetChannel(0);
  EXPECT_EQ(Access::Channel(C->Params3D()), C);
  ExpectDefaults(C->Params3D().GetParams());
  ExpectDefaults(TVexaParams3D().GetParams());
}

TEST_F(Vexa3D, AssignFromAnUntiedHolderCopiesItsStoredValues) {
  auto V = MakeVexa();
  TVexaParams3D Source;
  Source.SetParams(Custom(1));
  TVexaChannel* C = V->GetChannel(0);  // no 3D buffer: only copies
  C->SetParams3D(Source);
  EXPECT_TRUE(Same(C->Params3D().GetParams(), Custom(1)));
  TVexaParams3D Other;
  Other.Assign(Source);
  EXPECT_TRUE(Same(Access::Stored(Other), Custom(1)));
}

TEST_F(Vexa3D, AttachingA3DWaveAppliesItsParametersToTheChannelsBuffer) {
  auto V = MakeVexa();
  // Declared after V, so it is destroyed first; FreeVexa then deletes the component and fails the
  // test if a release reports references left over.
  TVexaWave3D W(V.get(), 44100, 16, false, 44100, false, false);
  W.Params3D().SetParams(Custom(7));
  TVexaChannel* C = V->GetChannel(1);
  // The parameters were set before this call, so the values read back from the buffer below must
  // have been carried over by the attachment.
  C->setWaveData(&W);
  EXPECT_TRUE(Access::Is3D(*C));
  ASSERT_NE(Access::Buffer3D(*C), nullptr);
  DS3DBUFFER OnBuffer{};
  OnBuffer.dwSize = sizeof OnBuffer;
  ASSERT_EQ(Access::Buffer3D(*C)->GetAllParameters(&OnBuffer), 0);
  EXPECT_TRUE(Same(OnBuffer, Custom(7)));
  // A plain wave clears FIs3D and leaves no 3D interface.
  TVexaGenWave Plain(V.get(), 44100, 16, true, 4410, false, false, false);
  C->setWaveData(&Plain);
  EXPECT_FALSE(Access::Is3D(*C));
  EXPECT_EQ(Access::Buffer3D(*C), nullptr);
}

TEST_F(Vexa3D, AssignFromAHolderTiedToA3DBufferTakesTheBuffersCurrentValues) {
  auto V = MakeVexa();
  TVexaWave3D W(V.get(), 44100, 16, false, 44100, false, false);
  W.Params3D().SetParams(Custom(1));
  TVexaChannel* C = V->GetChannel(0);
  C->setWaveData(&W);
  ASSERT_NE(Access::Buffer3D(*C), nullptr);
  // Changed on the buffer, behind the holder's back.
  const DS3DBUFFER Changed = Custom(42);
  ASSERT_EQ(Access::Buffer3D(*C)->SetAllParameters(&Changed, DS3D_IMMEDIATE), 0);
  // Stored reads the field directly: the holder still has x = 1 while the buffer already has 42.
  EXPECT_TRUE(Same(Access::Stored(C->Params3D()), Custom(1)));
  TVexaParams3D Copy;
  // Assign also changes its source here: the tied holder first takes x = 42 from its buffer, then
  // the copy receives it.
  Copy.Assign(C->Params3D());
  EXPECT_TRUE(Same(Access::Stored(Copy), Changed));
  EXPECT_TRUE(Same(Access::Stored(C->Params3D()), Changed));  // refreshed on the way
  // And assigning to a tied holder applies at once.
  TVexaChannel* C2 = V->GetChannel(1);
  C2->setWaveData(&W);
  // W was given x = 1, so the 42 read back below comes from this call and not from the attachment.
  C2->SetParams3D(Copy);
  DS3DBUFFER OnBuffer{};
  ASSERT_EQ(Access::Buffer3D(*C2)->GetAllParameters(&OnBuffer), 0);
  EXPECT_TRUE(Same(OnBuffer, Changed));
}

TEST_F(Vexa3D, ARefusedParameterSetIsReportedAndTheValuesStayCopied) {
  // With only dsoDebugMessage set the refusal goes to the log; MakeVexa's default option would
  // raise instead and end the test at SetParams3D.
  auto V = MakeVexa({dsoDebugMessage});
  TVexaWave3D W(V.get(), 44100, 16, false, 44100, false, false);
  TVexaChannel* C = V->GetChannel(0);
  C->setWaveData(&W);
  ASSERT_NE(Access::Buffer3D(*C), nullptr);
  DS3DBUFFER Bad = Custom(1);
  Bad.dwSize = 12;  // not a DS3DBUFFER
  Bad.flMinDistance = -1;
  TVexaParams3D Source;
  Source.SetParams(Bad);
  C->SetParams3D(Source);
  // The service refuses a record of the wrong size with DSERR_INVALIDPARAM.
  EXPECT_EQ(ReadFile(LogPath), "debug#00001 ... Params3Dに指定されたパラメータが不適切です(Error Code(80070057))\r\n");
  // The copy is kept although the buffer refused it, including the size of 12 and the minimum
  // distance of -1.
  EXPECT_TRUE(Same(Access::Stored(C->Params3D()), Bad));
}

TEST_F(Vexa3D, WithUse3DTheListenerDefaultsAreApplied) {
  // Use3D has to be chosen here, since MakeVexa sets it before calling Loaded.
  auto V = MakeVexa({dsoExceptOnError}, 8, true);
  IDirectSound3DListener* L = Access::Listener3D(*V);
  ASSERT_NE(L, nullptr);
  ASSERT_NE(V->Listener(), nullptr);
  DS3DLISTENER P{};
  ASSERT_EQ(L->GetAllParameters(&P), 0);
  // 64 bytes again, but from four vectors of 12 and four fields of 4.
  EXPECT_EQ(P.dwSize, 64u);
  ExpectVector(P.vPosition, 0, 0, 0);
  ExpectVector(P.vVelocity, 0, 0, 0);
  ExpectVector(P.vOrientFront, 0, 0, 1);
  ExpectVector(P.vOrientTop, 0, 1, 0);
  EXPECT_EQ(P.flDistanceFactor, 1.0f);
  EXPECT_EQ(P.flRolloffFactor, 1.0f);
  EXPECT_EQ(P.flDopplerFactor, 1.0f);
  // The component's own record must match what the interface reports, byte for byte.
  EXPECT_EQ(std::memcmp(&P, &V->Listener()->GetParams(), sizeof P), 0);
  // FreeVexa checks that the listener, primary buffer and device releases report 0.
}

TEST_F(Vexa3D, WithoutUse3DNoListenerIsMade) {
  auto V = MakeVexa({dsoExceptOnError}, 8, false);
  EXPECT_EQ(Access::Listener3D(*V), nullptr);
  EXPECT_EQ(V->Listener(), nullptr);
}

TEST_F(Vexa3D, AListenerWithoutAListenerInterfaceOnlyStoresItsDefaults) {
  UseNoDevice();
  // With both options on, a reported failure would raise or leave a log file. SetUp removed any
  // earlier log, so finding none at the end means nothing was reported.
  auto V = MakeVexa({dsoDebugMessage, dsoExceptOnError}, 8, true);
  TVexaListener L(V.get());
  EXPECT_EQ(L.GetParams().flDopplerFactor, 1.0f);
  ExpectVector(L.GetParams().vOrientTop, 0, 1, 0);
  EXPECT_FALSE(FileExists(LogPath));
}

}  // namespace
