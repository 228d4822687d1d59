// Renders the screens offscreen, in a light and a dark palette, into PNG files:
//     screenshots <output folder> [scale] [language]
// Every picture comes from a real load: a loopback server serves the snapshot and
// the update feed, or nothing listens and the app falls back to its sample data.

#include "App/AppTranslator.h"
#include "LoopbackServer.h"
#include "Models/AppSection.h"
#include "Models/ServerPaths.h"
#include "Models/SnapshotJson.h"
#include "Services/AppIdentity.h"
#include "ViewModels/AppViewModel.h"
#include "Views/DashboardView.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"
#include "Views/SectionView.h"
#include "Views/SettingsView.h"
#include "Views/Toolkit/AppStyle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds the app's real widgets against local data and saves each one as a PNG. A table of shots
// names every picture, the state of its backend, its size and a function that creates the widget.
// For each palette and shot, main sets the server's replies, creates a fresh model, points it at
// an address, loads it, and only then builds, shows and renders the widget. The server, the
// network manager and the temporary preferences are shared by all shots, so whatever a shot
// depends on is set again before its load. Server and models run on one thread, which is why
// waiting is done by processing events rather than by blocking.
FeedItem item(const QString &id, const QString &section, const QString &title, const QString &subtitle,
              std::optional<QString> meta = {}, std::optional<QString> badge = {},
              std::optional<bool> unread = {})
{
    // Both optional strings were taken by value, so they can be moved into the result without
    // another copy.
    return FeedItem { id, section, title, subtitle, std::move(meta), std::move(badge), unread };
}

// What a backend with a little history might send.
AppSnapshot sampleSnapshot()
{
    AppSnapshot snapshot;
    snapshot.ownerName = u"Orvik"_s;
    snapshot.headline = u"All devices are in sync. 3 files were shared with you this week."_s;
    // The last metric has no detail text, so the pictures also cover a card without one.
    snapshot.metrics = {
        { u"files"_s, u"Files"_s, u"1,284"_s, u"total"_s },
        { u"shared"_s, u"Shared"_s, u"36"_s, u"with others"_s },
        { u"storage"_s, u"Storage"_s, u"61 GB"_s, u"of 200 GB"_s },
        { u"recent"_s, u"Recent"_s, u"12"_s, u"this week"_s },
        { u"devices"_s, u"Devices"_s, u"3"_s, std::nullopt },
    };
    // The escape is a narrow string literal, so it is decoded as UTF-8 explicitly; the dot is then
    // joined to the subtitles at run time.
    const QString dot = QString::fromUtf8(" \u00B7 ");
    // The entries differ on purpose in shape: an overlong title, an overlong subtitle, rows with
    // and without meta or badge, and unread as true, false and unset. Devices has a metric but no
    // item, and Storage has items but no entry in the totals below.
    snapshot.items = {
        item(u"f1"_s, u"Files"_s, u"Annual report 2024 — final draft with the auditors' comments.pdf"_s,
             u"Edited by Idrelle"_s + dot + u"4.8 MB"_s, u"Today"_s, u"New"_s, true),
        item(u"f2"_s, u"Files"_s, u"Q2-forecast.xlsx"_s, u"Shared by Idrelle"_s + dot + u"2.1 MB"_s,
             u"Yesterday"_s, std::nullopt, false),
        item(u"f3"_s, u"Files"_s, u"Site photos"_s,
             u"48 pictures from the walk-through of the new office, with notes about the lighting, the "
             u"furniture that still has to be ordered and the cables under the desks"_s,
             u"Mon"_s),
        item(u"f4"_s, u"Files"_s, u"notes.md"_s, u"3 KB"_s),
        item(u"f5"_s, u"Files"_s, u"hidden-by-the-cap.txt"_s, u"1 KB"_s),
        item(u"s1"_s, u"Shared"_s, u"Holiday plans"_s, u"Shared with Maren and 2 others"_s, u"2 days ago"_s,
             u"Editor"_s, true),
        item(u"s2"_s, u"Shared"_s, u"Budget.numbers"_s, u"Shared by Teodor"_s, std::nullopt, u"Viewer"_s),
        item(u"r1"_s, u"Recent"_s, u"Contract.pdf"_s, u"Opened 10 minutes ago"_s, u"10:42"_s),
        item(u"b1"_s, u"Storage"_s, u"Marketing assets"_s, u"18 GB"_s + dot + u"412 files"_s, u""_s),
        item(u"b2"_s, u"Storage"_s, u"Backups"_s, u"40 GB"_s + dot + u"3 files"_s, u""_s, u"Archive"_s),
    };
    // The metrics count more than the lists hold: the backend says so, as one with a bound does.
    snapshot.sectionTotals = { { u"Files"_s, 1284 }, { u"Shared"_s, 36 }, { u"Recent"_s, 12 } };
    return snapshot;
}

// Builds the dark palette by role. A colour set without a group applies to the active, inactive
// and disabled groups alike, so the disabled shades have to come last or the general text colours
// would overwrite them.
QPalette darkPalette()
{
    QPalette palette;
    const QColor window(37, 37, 40);
    const QColor base(30, 30, 32);
    const QColor text(236, 236, 238);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    // A factor of 115 means 15% brighter: the window colour (37, 37, 40) becomes roughly (43, 43,
    // 46), just enough to tell alternate rows apart.
    palette.setColor(QPalette::AlternateBase, window.lighter(115));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(55, 55, 60));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 145));
    palette.setColor(QPalette::Highlight, QColor(0, 168, 107));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(75, 75, 80));
    palette.setColor(QPalette::Midlight, QColor(60, 60, 65));
    palette.setColor(QPalette::Mid, QColor(45, 45, 48));
    palette.setColor(QPalette::Dark, QColor(20, 20, 22));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, QColor(120, 120, 125));
    return palette;
}

// Selects what main prepares for a shot: the snapshot body, the feed body and the base address.
// Offline changes only the base address; the loopback server keeps running and still answers the
// update feed.
enum class Backend
{
    online, // the sample snapshot, no newer version
    offline, // nothing listens: sample data of the app itself
    withUpdate, // the sample snapshot and a newer version in the feed
    empty, // a snapshot without items or metrics
};

// One picture to take. The same entry is used for each palette, so it holds nothing that depends
// on light or dark.
struct Shot
{
    // Becomes the start of the file name, so it must be unique or a later shot overwrites an
    // earlier one. It is also the key looked up in translatedShots.
    QString name;
    Backend backend;
    // In logical pixels; the scale argument multiplies it for the saved file.
    QSize size;
    // Returns a new widget without a parent, which the caller owns. The widget keeps using the
    // model it is given, so it must be destroyed before the model.
    std::function<QWidget *(AppViewModel *)> build;
};

// Add a screen here to get its picture in both palettes.
QList<Shot> shots()
{
    return {
        { u"dashboard-online"_s,
          Backend::online,
          { 780, 680 },
          [](AppViewModel *model) { return new DashboardView(model); } },
        { u"dashboard-offline"_s,
          Backend::offline,
          { 780, 680 },
          [](AppViewModel *model) { return new DashboardView(model); } },
        { u"dashboard-update"_s,
          Backend::withUpdate,
          { 780, 680 },
          [](AppViewModel *model) { return new DashboardView(model); } },
        { u"dashboard-narrow"_s,
          Backend::withUpdate,
          { 300, 680 },
          [](AppViewModel *model) { return new DashboardView(model); } },
        { u"section-files"_s,
          Backend::online,
          { 780, 480 },
          [](AppViewModel *model) { return new SectionView(model, AppSection::files); } },
        { u"section-storage-empty"_s,
          Backend::empty,
          { 780, 480 },
          [](AppViewModel *model) { return new SectionView(model, AppSection::storage); } },
        { u"settings-online"_s,
          Backend::online,
          { 640, 620 },
          [](AppViewModel *model) { return new SettingsView(model); } },
        { u"settings-offline"_s,
          Backend::offline,
          { 640, 620 },
          [](AppViewModel *model) { return new SettingsView(model); } },
        { u"settings-update"_s,
          Backend::withUpdate,
          { 640, 620 },
          [](AppViewModel *model) { return new SettingsView(model); } },
        { u"window-dashboard"_s,
          Backend::withUpdate,
          { MainWindow::defaultWidth, MainWindow::defaultHeight },
          [](AppViewModel *model) { return new MainWindow(model); } },
        { u"window-section"_s,
          Backend::online,
          { MainWindow::defaultWidth, MainWindow::defaultHeight },
          [](AppViewModel *model) {
              auto *window = new MainWindow(model);
              // Rows are positions in the sidebar, so reordering its entries changes which screen
              // this picture shows.
              window->rootView()->sidebar()->setCurrentRow(1);
              return window;
          } },
        // Offline, a section shows the app's sample items: the notice above them and the badge
        // on each say so.
        { u"window-section-offline"_s,
          Backend::offline,
          { MainWindow::defaultWidth, MainWindow::defaultHeight },
          [](AppViewModel *model) {
              auto *window = new MainWindow(model);
              window->rootView()->sidebar()->setCurrentRow(1);
              return window;
          } },
        { u"window-settings"_s,
          Backend::offline,
          { MainWindow::defaultWidth, MainWindow::defaultHeight },
          [](AppViewModel *model) {
              auto *window = new MainWindow(model);
              window->rootView()->sidebar()->setCurrentRow(5);
              return window;
          } },
    };
}

// Runs the event loop until done() holds or the limit has passed. The condition is tested first,
// so one that already holds returns at once without handling events. Running out of time is not
// reported: the caller simply continues. A condition that is never true turns this into a plain
// delay that keeps events flowing, as main uses it for 300 ms.
void waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 5s)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Drives the asynchronous load to its end from ordinary code. The task is a local captured by
// reference, which is fine because waitUntil returns before it goes out of scope. The default
// limit of 5 s is longer than either 3 s timeout main sets, leaving time for a request that fails
// by timeout to be handled.
void loadModel(AppViewModel *model)
{
    QCoro::Task<> task = model->load();
    waitUntil([&task] { return task.isReady(); });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppIdentity::apply();
    // The app's own style over Fusion, so the pictures look the same everywhere.
    QApplication::setStyle(new AppStyle(QStyleFactory::create(u"Fusion"_s)));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: screenshots <output folder> [scale] [language]\n";
        // Exit code 2 is kept for wrong usage; failures while running return 1.
        return 2;
    }
    const QDir output(arguments.at(1));
    // Creates the folder itself along with missing parents, and also succeeds when it already
    // exists.
    if (!output.mkpath(u"."_s)) {
        QTextStream(stderr) << "cannot create " << arguments.at(1) << "\n";
        return 1;
    }
    const qreal scale = arguments.size() > 2 ? arguments.at(2).toDouble() : 1.0;
    // In another language: the screens whose texts change, in the light palette, for a
    // translator to see what fits.
    const QString language = arguments.size() > 3 ? arguments.at(3) : QString();
    // Declared outside the block so that it lives until the last picture is rendered. Further
    // down, a set pointer also marks a translated run.
    std::unique_ptr<AppTranslator> translator;
    if (!language.isEmpty()) {
        translator = std::make_unique<AppTranslator>(QLocale(language));
        // The translator reports the language it really uses, so a mismatch stops the run instead
        // of producing pictures in some other language.
        if (translator->language() != language) {
            QTextStream(stderr) << "no translation for " << language << "\n";
            return 1;
        }
    }
    // These must match the names in shots() exactly; one that matches nothing is silently left
    // out.
    const QStringList translatedShots { u"window-dashboard"_s,      u"window-section"_s,
                                        u"window-settings"_s,       u"dashboard-narrow"_s,
                                        u"section-storage-empty"_s, u"settings-update"_s,
                                        u"dashboard-offline"_s };

    // The models write their address preference: keep it out of the user's own.
    QTemporaryDir preferences;
    // The path affects only QSettings objects created afterwards, so this has to come before the
    // first model. The folder is deleted together with preferences at the end of main, after the
    // models are gone.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());

    LoopbackServer server;
    if (!server.listen()) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    QNetworkAccessManager network;
    // Starts from the sample so that owner name and headline remain. The totals are cleared too,
    // or they would still announce 1284 files beside an empty list.
    AppSnapshot emptySnapshot = sampleSnapshot();
    emptySnapshot.metrics.clear();
    emptySnapshot.items.clear();
    emptySnapshot.sectionTotals.clear();

    // Taken from the style installed above, so setStyle has to run first.
    const QPalette light = QApplication::style()->standardPalette();
    QList<std::pair<QString, QPalette>> palettes { { u"light"_s, light }, { u"dark"_s, darkPalette() } };
    // Drops the dark palette, which must therefore stay last in the list.
    if (translator)
        palettes.removeLast();
    int written = 0;
    for (const auto &[paletteName, palette] : palettes) {
        // Set before any widget of this round is built, so that widgets are created with the right
        // colours.
        QApplication::setPalette(palette);
        for (const Shot &shot : shots()) {
            if (translator && !translatedShots.contains(shot.name))
                continue;
            // Replaces the body left by the previous shot, and must happen before the model loads.
            server.setBody(
                ServerPaths::snapshot,
                SnapshotJson::encode(shot.backend == Backend::empty ? emptySnapshot : sampleSnapshot()));
            // Shots without an update still get a valid feed, so their check ends with an answer
            // rather than an error.
            server.setBody(ServerPaths::updateFeed,
                           shot.backend == Backend::withUpdate
                               ? QByteArray(R"({"version":"2.4.0","notes":"Faster sync for large folders, )"
                                            R"(shared links that expire, and many small fixes.",)"
                                            R"("downloadUrl":"https://example.com/ostrel_2.4.0_amd64.deb"})")
                               : QByteArray(R"({"version":"0.1.0"})"));

            AppServices services;
            services.network = &network;
            services.updateFeedURL = server.url(QString::fromLatin1(ServerPaths::updateFeed));
            services.snapshotTimeout = 3s;
            services.updateTimeout = 3s;
            AppViewModel model(services);
            // The address is a stored preference that outlives each model, so every shot sets its
            // own, and does so before loading.
            model.settings()->setBaseURL(shot.backend == Backend::offline ? u"http://127.0.0.1:9"_s
                                                                          : server.url().toString());
            loadModel(&model);

            // Declared after the model, so it is destroyed first at the end of each round.
            std::unique_ptr<QWidget> widget(shot.build(&model));
            widget->resize(shot.size);
            widget->show();
            // Let queued rebuilds and batched list layouts finish.
            waitUntil([] { return false; }, 300ms);
            // Show the screens at rest, not with the first control's keyboard focus ring.
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();

            // Uses the widget's actual size, which can exceed the requested one if the widget has
            // a larger minimum. At scale 2, a 780 by 680 widget gives a picture of 1560 by 1360
            // pixels.
            QPixmap picture(widget->size() * scale);
            // Has to precede render(): with the ratio set, painting stays in logical coordinates
            // and fills the whole enlarged picture.
            picture.setDevicePixelRatio(scale);
            // A new pixmap starts with undefined content, so it is cleared before anything is
            // drawn.
            picture.fill(Qt::transparent);
            widget->render(&picture);
            // Gives names such as dashboard-online-light.png. The language is not part of the
            // name, so a translated run needs its own folder to keep the earlier pictures.
            const QString file = output.filePath(shot.name + u'-' + paletteName + u".png"_s);
            if (!picture.save(file)) {
                QTextStream(stderr) << "cannot write " << file << "\n";
                return 1;
            }
            // Finished paths go to standard output and errors to standard error, so a script can
            // read the list.
            QTextStream(stdout) << file << "\n";
            ++written;
        }
    }
    // A run that saved nothing counts as a failure, for instance when no name in translatedShots
    // matches a shot.
    return written > 0 ? 0 : 1;
}
