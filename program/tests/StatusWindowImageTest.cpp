// The status window as drawn, during a transient, against a reference image:
// glyphs may be drawn a little differently, but a missing widget fails the
// comparison.
#include "program/tests/WindowTestApplication.h"

#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "program/SimDialog.h"
#include "program/StatusWindow.h"

namespace status_window_image_test {

namespace {

// The images are compared in blocks of 4 by 4 pixels (their mean colour), so
// that glyphs drawn a little differently cancel out, while a widget changes
// its blocks. A block differs when one of its channels differs by more than
// the tolerance; a small share of differing blocks still passes: a hinting
// or anti-aliasing change of the font gives less than a tenth of that share's
// worth of difference, a missing button or label more.
constexpr int kBlock = 4;
constexpr int kChannelTolerance = 48;
constexpr double kDifferingShare = 0.001;

// The share of blocks that differ; 1 when the sizes differ.
double differingShare(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size() || actual.isNull())
    return 1.0;
  const auto blocks = [](const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32)
        .scaled(image.width() / kBlock, image.height() / kBlock, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  const QImage a = blocks(actual);
  const QImage b = blocks(expected);
  long differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int channel = std::max({std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                    std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                                    std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
      differing += channel > kChannelTolerance;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

using StatusWindowImage = WindowTestApplication;

TEST_F(StatusWindowImage, ATransientInTheStandAloneWindowLooksAsItsReference) {
  SimDialog window(true);
  window.move(0, 0);
  SimulatorStatusGui status(&window);
  status.start(0.2);
  status.setNetlistName("/tmp/rc_divider.net");
  status.setGroupName("tran1");
  status.beginAnalysisTimed("Transient", "Time", 1e-3);
  status.setActivity("Simulating");
  status.setStatusText("Running");
  status.setProgress(250e-6, 2e-6, 1e-3);
  QCoreApplication::postEvent(&window, new StatusMessageEvent("Reading netlist /tmp/rc_divider.net\n"));
  QCoreApplication::processEvents();

  const QImage image = window.grab().toImage();
  const std::string reference = std::string(SIM_TEST_IMAGES) + "/status_window.png";
  const QImage expected(QString::fromStdString(reference));
  const double share = differingShare(image, expected);
  if (share > kDifferingShare) {
    const std::string saved = ::testing::TempDir() + "status_window_actual.png";
    image.save(QString::fromStdString(saved));
    ADD_FAILURE() << share * 100 << "% of the pixels differ from " << reference << "; drawn: " << saved;
  }

  // Without one of its widgets the window is not what the reference shows.
  for (const char* name : {"pauseButton", "analysisLabel"}) {
    QWidget* widget = window.findChild<QWidget*>(QLatin1String(name));
    widget->hide();
    QCoreApplication::processEvents();
    EXPECT_GT(differingShare(window.grab().toImage(), expected), kDifferingShare) << name;
    widget->show();
  }
}

} // namespace

} // namespace status_window_image_test
