// The transport: the document's song and table reach its player, and its intentions act on it.
#include "session/Transport.h"

#include "tests/sound/VexaTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Transport : public VexaTest {};

bool SameEntry(const TLoopEntry& A, const TLoopEntry& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

}  // namespace

TEST_F(Transport, ThePlayerFollowsTheDocumentAndStopsWhereItIs) {
  TempDir dir;
  WriteBytes(dir / "a.qv", MakeQuorvane(CachedOgg(Fixture(44100, 2, 4.0)), {{0.5f, 3.5f, -1}}));
  TLoopDocument document;
  TTransport transport(document, nullptr);
  transport.Open();
  ASSERT_TRUE(transport.Player());
  EXPECT_EQ(transport.Position(), -1) << "nothing loaded";

  ASSERT_TRUE(document.Open(dir / "a.qv"));
  transport.Follow(kSongChanged | kTableChanged);
  EXPECT_NEAR(transport.Player()->TotalTime, 4.0, 0.01);
  EXPECT_TRUE(SameEntry(transport.Player()->GetLoopEntry(0), document.Entry(0)));
  document.EditEntry(0, {1, 2, 3});
  transport.Follow(kTableChanged);
  EXPECT_TRUE(SameEntry(transport.Player()->GetLoopEntry(0), {1, 2, 3}));

  transport.Seek(2.0);
  transport.Play();
  EXPECT_TRUE(transport.Running());
  const float at = transport.Position();
  transport.Silence();
  EXPECT_FALSE(transport.Running());
  EXPECT_NEAR(transport.Position(), at, 0.05) << "silent where it was";
  transport.SelectEntry(20);
  EXPECT_EQ(document.Selected(), 15);

  transport.Close();
  transport.Close();
  EXPECT_FALSE(transport.Opened());
  EXPECT_EQ(transport.Position(), -1);
  transport.Play();  // nothing to play: no effect
}
