// The simulated host's pictures, graphics and window surfaces, as plug-ins reach them through
// the services: what it draws and what it refuses.
#include <gtest/gtest.h>

#include "host_sim.h"

namespace {

using hostsim::Host;
using hostsim::ObjectRef;

// Looks a host service up by name and casts the result to a pointer to F. The cast is unchecked,
// so F must match the service's real signature exactly.
template <class F>
F* Service(const char* name) {
  return reinterpret_cast<F*>(Host::Resolve(name));
}

TEST(HostPictures, PixelsAsEachDepthStoresThem) {
  // At 16 bits each channel keeps its top five bits and repeats the highest of them below: 0x64
  // becomes 12, read back as 0x63. At 8 bits each channel goes to the nearest multiple of 51, so
  // 100, 150, 200 become 102, 153, 204.
  struct Case {
    int depth;
    uint32_t colour, stored;
  } cases[] = {{32, 0x6496C8, 0x6496C8}, {24, 0x6496C8, 0x6496C8}, {16, 0x6496C8, 0x6394CE},
               {8, 0x6496C8, 0x6699CC},  {8, 0xFAFAFA, 0xFFFFFF},  {1, 0x808080, 0xFFFFFF}};
  Host host;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth);
    ObjectRef picture = host.newPicture(3, 2, c.depth);
    ASSERT_TRUE(picture);
    EXPECT_EQ(host.picturePixel(picture.get(), 2, 1), 0u);  // new pictures are black
    host.fillPicture(picture.get(), 1, 0, 5, 5, c.colour);  // clipped to the picture
    // The fill starts at column 1, so column 0 must stay black.
    EXPECT_EQ(host.picturePixel(picture.get(), 0, 0), 0u);
    EXPECT_EQ(host.picturePixel(picture.get(), 2, 1), c.stored);
    // Column 3 is one past the last of a picture three wide.
    EXPECT_EQ(host.picturePixel(picture.get(), 3, 0), hostsim::kNoPixel);
  }
  // A refused depth or size gives an empty reference and, as the reports below confirm, no
  // recorded problem.
  for (int depth : {0, 4, 12, 64}) EXPECT_FALSE(host.newPicture(3, 2, depth)) << depth;
  EXPECT_FALSE(host.newPicture(0, 2, 32));
  EXPECT_FALSE(host.newPicture(40000, 2, 32));
  EXPECT_EQ(host.problemReport(), "");
  EXPECT_EQ(host.ledgerReport(), "");
}

TEST(HostPictures, DescriptionsGraphicsAndWhatIsRefused) {
  Host host;
  auto lock = Service<void(REALobject, hostabi::PictureDescription*)>("lockPictureDescription");
  auto unlock = Service<void(REALobject)>("unlockPictureDescription");
  auto graphicsOf = Service<REALobject(REALobject)>("pluginPictureGraphicsGetter");
  auto dcOf = Service<hostabi::HostContext(REALobject)>("REALGraphicsDC");
  auto draw = Service<void(hostabi::HostContext, REALobject, const hostabi::HostRect*, int32_t)>(
      "drawPicturePrimitive");
  auto release = Service<void(REALobject)>("REALUnlockObject");
  {
    ObjectRef picture = host.newPicture(5, 4, 16);
    hostabi::PictureDescription description = {};
    lock(picture.get(), &description);
    EXPECT_EQ(description.width, 5u);
    EXPECT_EQ(description.height, 4u);
    EXPECT_EQ(description.depth, 16u);
    EXPECT_EQ(host.refCount(picture.get()), 2);  // a lock holds the picture until undone
    unlock(picture.get());
    EXPECT_EQ(host.refCount(picture.get()), 1);
    // One unlock too many, on purpose: the host must report it, so the problem report is not empty
    // from here on.
    unlock(picture.get());
    EXPECT_NE(host.problemReport().find("not locked"), std::string::npos);

    // Graphics draw on the picture itself, and keep its pixels alive.
    REALobject g = graphicsOf(picture.get());
    ASSERT_NE(g, nullptr);
    host.fillGraphics(g, 0, 0, 2, 2, 0xFF0000);
    EXPECT_EQ(host.picturePixel(picture.get(), 1, 1), 0xFF0000u);
    ObjectRef copy = host.newPicture(5, 4, 32);
    REALobject copyGraphics = graphicsOf(copy.get());
    // The order is top, left, bottom, right: 4 is the picture's height and 5 its width.
    const hostabi::HostRect whole = {0, 0, 4, 5};
    draw(dcOf(copyGraphics), picture.get(), &whole, 0);
    EXPECT_EQ(host.picturePixel(copy.get(), 0, 0), 0xFF0000u);
    // The graphics are held as raw pointers, which no ObjectRef releases at the end of the block.
    release(copyGraphics);
    release(g);

    // Nil is taken quietly; a picture drawn at another size is not modelled.
    EXPECT_EQ(graphicsOf(nullptr), nullptr);
    EXPECT_EQ(dcOf(nullptr), nullptr);
    const hostabi::HostRect larger = {0, 0, 8, 10};
    draw(nullptr, picture.get(), &larger, 0);
    EXPECT_NE(host.problemReport().find("drawPicturePrimitive"), std::string::npos);
  }
  // Read after the block, once both pictures' references are gone.
  EXPECT_EQ(host.ledgerReport(), "");
}

}  // namespace
