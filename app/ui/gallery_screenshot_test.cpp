/*
 * Captures the component gallery at one fixed size and time and compares the picture with its
 * reference, then widens one component by a pixel to show that the comparison notices so small a
 * change.
 */
#include <gtest/gtest.h>

#include "app/ui/components.h"
#include "app/ui/screenshot_test_support.h"
#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

using testing::captureWindow;
using testing::componentGallery;
using testing::kScreenshotNow;

const QSize kGallerySize(880, 660);

TEST(ComponentGallery, MatchesItsReferenceInBothAppearances) {
  const auto gallery = componentGallery(kScreenshotNow);
  const QImage shot = captureWindow(*gallery, kGallerySize);
  ASSERT_FALSE(shot.isNull()) << "the window never appeared";
  EXPECT_TRUE(testing::matchesReference(shot, "component_gallery"));
}

TEST(ComponentGallery, AComponentOnePixelWiderFails) {
  const auto gallery = componentGallery(kScreenshotNow);
  const QImage before = captureWindow(*gallery, kGallerySize);
  ASSERT_FALSE(before.isNull());
  // The same window captured again is the same picture.
  EXPECT_TRUE(testing::sameImage(captureWindow(*gallery, kGallerySize), before));

  Tag* tag = gallery->findChild<Tag*>();
  ASSERT_NE(tag, nullptr);
  // A fixed width binds the layout, which could otherwise take the extra pixel back; the size hint
  // plus one makes the change exactly one pixel.
  tag->setFixedWidth(tag->sizeHint().width() + 1);
  const QImage after = captureWindow(*gallery, kGallerySize);
  EXPECT_FALSE(testing::sameImage(after, before));
}

}  // namespace
}  // namespace larkwell
