// What a person reads on a selected row of the post list: the status word
// drawn on the selection, measured as the WCAG contrast of its pixels, in the
// light and the dark appearance.

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include "app/schedule/post_list_view.h"
#include "app/schedule/schedule_rules.h"
#include "app/schedule/schedule_test_support.h"
#include "app/ui/tokens.h"
#include "app/ui/ui_test_support.h"

namespace larkwell {
namespace {

using testing::ScheduleHarness;
using testing::shellAccount;
using testing::shellPost;

TEST(PostListContrast, ASelectedRowsStatusWordReadsAsTheRowsOtherText) {
  ScheduleHarness h;
  const auto x = shellAccount(Network::x, "maker");
  std::vector<Post> posts;
  for (const PostStatus status :
       {PostStatus::draft, PostStatus::needsApproval, PostStatus::scheduled, PostStatus::publishing,
        PostStatus::published, PostStatus::failed, PostStatus::rejected})
    posts.push_back(shellPost({x}, status, h.fixture.local(5, 9)));
  h.shell.store(posts, {x});
  h.model().setCalendarMode(CalendarMode::list);
  ScheduleView& view = h.build();
  PostListView list(view.context());
  list.setPosts(PostRefs(h.model().posts()));
  list.resize(1000, 400);
  list.show();
  QCoreApplication::processEvents();
  QTableView* table = list.table();
  ASSERT_EQ(table->model()->rowCount(), int(posts.size()));
  const int status = int(PostColumn::status);

  for (const QPalette& palette : {testing::lightPalette(), testing::darkPalette()}) {
    SCOPED_TRACE(appearanceOf(palette) == Appearance::dark ? "dark" : "light");
    table->setPalette(palette);
    table->selectAll();
    QCoreApplication::processEvents();
    const QImage image = table->viewport()->grab().toImage();
    const QColor text = palette.color(QPalette::HighlightedText);
    for (int row = 0; row < table->model()->rowCount(); ++row) {
      const QRect cell = table->visualRect(table->model()->index(row, status));
      ASSERT_FALSE(cell.isEmpty());
      // The selection beside the word, at the cell's trailing end.
      const QColor selection = image.pixelColor(cell.right() - 2, cell.center().y());
      SCOPED_TRACE(table->model()->index(row, status).data().toString().toStdString() + " on " +
                   selection.name().toStdString());
      const double wanted = DS::Contrast::ratio(text, selection);
      EXPECT_GE(testing::inkContrast(image, cell.adjusted(2, 2, -2, -2), selection), wanted * 0.95);
    }
  }
}

}  // namespace
}  // namespace larkwell
