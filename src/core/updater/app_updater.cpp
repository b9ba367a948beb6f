/*
 * Looks for a newer release of the application, offers it, and carries it through download,
 * verification and installation on Windows. check runs on timers, on return to the application or
 * by hand, and passes a found release to show, which hands it to the offer callback. The later
 * steps are separate calls linked by paths: download returns the archive, verify returns a checked
 * copy of it, and installWindows takes an archive, prepares the files and ends the process. The
 * checking and dialog flags keep checks from overlapping each other or an open offer, and the
 * generation counter retires a check that was under way during a reset.
 */
#include "core/updater/app_updater.h"

#include "core/api.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/platform/platform.h"
#include "core/storage.h"
#include "core/updater/unpack.h"
#include "core/updater/verify.h"

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {

// The periodic check comes every 30 minutes and the first one 4 seconds after start. Returning to
// the application triggers one when more than 5 minutes have passed since the last.
constexpr int kPeriodMs = 1'800'000;
constexpr int kFirstCheckMs = 4'000;
constexpr int64_t kResumeGapMs = 300'000;

QString insecureText() {
    return i18n::tx(QStringLiteral("xavfsiz bo‘lmagan manzil"), QStringLiteral("небезопасный адрес"));
}

// The flush belongs to the test: a buffered write can accept the bytes and fail only when they are
// handed to the system.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw updater::UpdateError(f.errorString());
    f.close();
}

// Eight random bytes give sixteen hex digits.
QString randomTag() { return QString::fromLatin1(platform::secureRandom(8).toHex()); }

QString tooLargeText() {
    return i18n::tx(QStringLiteral("fayl e’lon qilinganidan katta"), QStringLiteral("файл больше заявленного"));
}

// verify gives its folder this prefix, and prepareInstall recognizes the folder by it to decide
// whether the archive may be moved and the folder deleted.
constexpr auto kCheckedPrefix = "zelmora-checked-";

// Where a release's archive is downloaded to; the install plan names the same file.
QString downloadedArchivePath(const QString& temp, const Release& release) {
    return QDir(temp).filePath(QStringLiteral("Zelmora-%1.zip").arg(release.build));
}

// A new folder only this user can enter: it must not exist yet (nobody can
// have planted it or a link in its place) and it is closed to everyone else.
void makePrivateDir(const QString& path) {
    if (!QDir().mkdir(path)) throw updater::UpdateError(QStringLiteral("mkdir: ") + path);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                         QFile::WriteUser | QFile::ExeUser))
        throw updater::UpdateError(QStringLiteral("mkdir: ") + path);
}

// The coroutine resumes inside the reply's finished signal: neither the reply
// nor its manager may be deleted there.
struct LaterDeleter {
    void operator()(QObject* o) const {
        if (o) o->deleteLater();
    }
};
template <class T>
using Later = std::unique_ptr<T, LaterDeleter>;

} // namespace

AppUpdater& AppUpdater::instance() {
    // Created on first use and never deleted, so no destructor of it runs while the process is
    // ending.
    static AppUpdater* u = new AppUpdater();
    return *u;
}

void AppUpdater::reset() {
    AppUpdater& u = instance();
    delete u.periodic_.data();
    delete u.first_.data();
    QObject::disconnect(u.lifecycle_);
    u.version_.clear();
    // A check still waiting for its answer compares this number when it resumes and leaves without
    // touching the fresh state.
    ++u.generation_;
    u.checking_ = false;
    u.dialogOpen_ = false;
    u.postponed_ = 0;
    u.lastCheckMs_ = 0;
    u.lastCheckSet_ = false;
    u.resume_ = {};
    offer = nullptr;
    onUpToDate = nullptr;
    beforeExit = nullptr;
    exitProcess = nullptr;
    executablePath = nullptr;
    buildText = QStringLiteral(ZELMORA_BUILD);
    checkTimeoutMs = 15'000;
    exitDelayMs = 600;
#ifdef Q_OS_WIN
    runWindowsSteps = true;
#else
    runWindowsSteps = false;
#endif
    // These settings live in the updater namespace rather than in the object, so they are put back
    // separately.
    updater::allowPlainLoopback = false;
    updater::setTestKeys({});
    updater::maxUnpackedBytes = updater::kMaxUnpackedBytes;
    updater::maxEntryBytes = updater::kMaxEntryBytes;
}

void AppUpdater::start() {
    const QString version = QStringLiteral(ZELMORA_VERSION);
    const QString build = buildText.trimmed();
    // Version 1.2 with build 45 would read "1.2 (45)"; an empty build leaves the version alone.
    version_ = build.isEmpty() ? version : version + QStringLiteral(" (") + build + QStringLiteral(")");
    emit versionChanged();

    // start may be called again: the old connection and both timers are dropped before new ones
    // are made, otherwise each event would start several checks.
    QObject::disconnect(lifecycle_);
    resume_ = {};
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        resume_.begin(QGuiApplication::applicationState() == Qt::ApplicationActive);
        lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState s) { didChangeAppLifecycleState(s); });
    }

    delete periodic_.data();
    periodic_ = new QTimer(this);
    periodic_->setInterval(kPeriodMs);
    connect(periodic_, &QTimer::timeout, this, [this] { async::detach(check(), QStringLiteral("update check")); });
    periodic_->start();

    delete first_.data();
    first_ = new QTimer(this);
    first_->setSingleShot(true);
    connect(first_, &QTimer::timeout, this, [this] { async::detach(check(), QStringLiteral("update check")); });
    first_->start(kFirstCheckMs);
}

void AppUpdater::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // The window's first activation at start-up is left to the check 4 s after it.
    if (!resume_.returned(state)) return;
    // The gap counts from the start of the last check, whether it succeeded or not. The monotonic
    // clock keeps a change of the system time out of it, and the flag tells "no check yet" from a
    // time of 0.
    if (lastCheckSet_ && clock_::monotonicMs() - lastCheckMs_ <= kResumeGapMs) return;
    async::detach(check(), QStringLiteral("update check"));
}

// None for an empty or non-numeric build text; check treats that as a failure, because it could
// not compare releases.
std::optional<int64_t> AppUpdater::currentBuild() {
    bool ok = false;
    const qlonglong n = buildText.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return int64_t(n);
}

QCoro::Task<void> AppUpdater::check(bool manual) {
    // A manual check is dropped here too while another one runs or an offer is open.
    if (checking_ || dialogOpen_) co_return;
    checking_ = true;
    const int generation = generation_;
    lastCheckMs_ = clock_::monotonicMs();
    lastCheckSet_ = true;

    std::optional<Release> found;
    bool upToDate = false;
    QString failure;
    try {
        const auto build = currentBuild();
        if (!build) throw std::runtime_error("the running build number is not numeric");
        QString base = Api::baseEndpoint();
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        // The trailing slashes are cut off above so that the joined path does not contain a double
        // one.
        const QUrl url(base + QStringLiteral("/public/app/latest?platform=windows&build=") + QString::number(*build));
        if (!updater::secureAddress(url)) throw std::runtime_error("refusing a manifest address that is not https");

        Later<QNetworkAccessManager> nam(new QNetworkAccessManager());
        QNetworkRequest req(url);
        req.setRawHeader("Accept", "application/json");
        Later<QNetworkReply> reply(nam->get(req));
        QTimer limit;
        limit.setSingleShot(true);
        // Aborting makes the reply emit finished, which wakes the wait below; without an HTTP
        // status the timeout then ends as an ordinary failure.
        QObject::connect(&limit, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
        limit.start(checkTimeoutMs);
        // A reply that has already finished will not emit the signal again, and waiting for it
        // would never end.
        if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
        limit.stop();
        // The checking flag is left alone here: reset has already cleared it, and by now it may
        // belong to a newer check.
        if (generation != generation_) co_return;  // reset while on the way

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) throw std::runtime_error(reply->errorString().toStdString());
        // After redirects the reply's address is the final one, so it is tested again in addition
        // to the address requested.
        if (!updater::secureAddress(reply->url())) throw std::runtime_error("refusing a redirect that is not https");
        if (status == 200) {
            // Within the depth limit of every other answer: copies and reads of the value recurse.
            const std::optional<Json> parsed = json::parse(reply->readAll());
            if (!parsed) throw std::runtime_error("the release answer is not JSON within the depth limit");
            const Json& body = *parsed;
            auto upd = body.is_object() ? body.find("update") : body.end();
            // The update field has to be a boolean true. An answer without it, with another type
            // or that is not an object counts as up to date.
            if (body.is_object() && upd != body.end() && upd->is_boolean() && upd->get<bool>()) {
                Release r = Release::fromJson(body);
                // With build 120 running and 125 postponed, a timed check stays quiet about 125
                // but offers 126. A forced release or a manual check brings 125 up again.
                if (r.build > *build && (r.force || manual || r.build != postponed_)) found = r;
            } else {
                upToDate = true;
            }
        } else {
            qDebug().noquote() << "updater: status" << status;
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (generation != generation_) co_return;
    // Cleared before the offer is shown; from there on the dialog flag holds further checks back.
    checking_ = false;
    // Failures go to the log and nowhere else, also for a manual check.
    if (!failure.isEmpty()) {
        qDebug().noquote() << "updater:" << failure;
        co_return;
    }
    if (found) {
        show(*found);
    } else if (upToDate && manual && onUpToDate) {
        onUpToDate(i18n::tx(QStringLiteral("Ilova eng oxirgi versiyada"), QStringLiteral("Установлена последняя версия")));
    }
}

void AppUpdater::show(const Release& release) {
    if (!offer) return;
    // Set before the call because the offer may report its closing before it returns; setting the
    // flag afterwards would leave it on and block later checks.
    dialogOpen_ = true;
    const int64_t build = release.build;
    // The callbacks can be kept longer than this object, so they reach it through a guarded
    // pointer.
    QPointer<AppUpdater> self(this);
    auto closedOnce = std::make_shared<bool>(false);
    const bool shown = offer(
        release, [self, build] { if (self) self->postponed_ = build; },
        [self, closedOnce] {
            // A repeated close must not clear the flag of a later offer, so each offer counts its
            // closing once.
            if (*closedOnce) return;
            *closedOnce = true;
            if (self) self->dialogOpen_ = false;
        });
    // No dialog appeared, so nothing would report a closing.
    if (!shown) dialogOpen_ = false;
}

// The parameters are taken by value because the coroutine still uses them after it has been
// suspended, when the caller's own objects may be gone. Progress is reported as a fraction, 1
// being complete.
QCoro::Task<QString> AppUpdater::download(Release release, std::function<void(double)> onProgress) {
    const QString temp = platform::folders().temp();
    QDir().mkpath(temp);
    const QString archive = downloadedArchivePath(temp, release);
    // Without a size nothing bounds the download; without a key nothing could be installed.
    if (release.size <= 0)
        throw updater::UpdateError(i18n::tx(QStringLiteral("fayl hajmi noma’lum"), QStringLiteral("размер файла неизвестен")));
    if (updater::publisherKeys().isEmpty()) throw updater::UpdateError(updater::noKeysText());
    // An earlier download is reused when its size matches. The contents are not looked at here;
    // that is the work of verify.
    if (QFileInfo(archive).isFile() && QFileInfo(archive).size() == release.size) co_return archive;

    const QUrl url = release.uri();
    if (!updater::secureAddress(url)) throw updater::UpdateError(insecureText());

    // The bytes collect under a separate name and get the archive's name after the checks below,
    // so a download that broke off is not taken for a finished one.
    const QString partPath = archive + QStringLiteral(".part");
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw updater::UpdateError(part.errorString());

    Later<QNetworkAccessManager> nam(new QNetworkAccessManager());
    Later<QNetworkReply> reply(nam->get(QNetworkRequest(url)));
    qint64 received = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    // Runs on each readyRead and once more after the end. The body of an answer other than 200 is
    // read and thrown away, so an error page does not reach the file.
    auto take = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray chunk = reply->readAll();
        if (status != 200 || chunk.isEmpty() || writeFailed || tooLarge) return;
        // Stopped at the first byte past the advertised size: a lying server cannot fill the disk.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (received + chunk.size() > release.size || (announced.isValid() && announced.toLongLong() > release.size)) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (part.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        received += chunk.size();
        const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
        // Progress is measured against the announced length when there is one, otherwise against
        // the release's size.
        const qint64 total = len.isValid() ? len.toLongLong() : release.size;
        if (total >= 1 && onProgress) onProgress(double(received) / double(total));
    };
    const auto conn = QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
    QObject::disconnect(conn);
    // Picks up bytes that arrived with the end of the reply; without this the count could fall
    // short of the size.
    take();
    // Closed before the removal or the rename below, since Windows refuses both on an open file.
    part.close();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // These two cases come before the reply's own error: both abort the reply, and its error would
    // only say that it was cancelled.
    if (tooLarge) {
        QFile::remove(partPath);
        throw updater::UpdateError(tooLargeText());
    }
    if (writeFailed) throw updater::UpdateError(part.errorString());
    if (status == 0) throw updater::UpdateError(reply->errorString());
    if (status != 200) throw updater::UpdateError(QStringLiteral("HTTP ") + QString::number(status));
    if (!updater::secureAddress(reply->url())) throw updater::UpdateError(insecureText());
    if (reply->error() != QNetworkReply::NoError) throw updater::UpdateError(reply->errorString());
    if (release.size >= 1 && release.size != received)
        throw updater::UpdateError(i18n::tx(QStringLiteral("fayl to‘liq yuklanmadi"), QStringLiteral("файл загружен не полностью")));

    // QFile::rename does not replace an existing file, and one of a different size may still be
    // there.
    QFile::remove(archive);
    if (!QFile::rename(partPath, archive)) throw updater::UpdateError(QStringLiteral("rename: ") + archive);
    co_return archive;
}

// Copies the archive into a new private folder while checking it against the release, and returns
// the path of that copy. The caller goes on with the copy, not with the download.
QString AppUpdater::verify(const QString& archive, const Release& release) {
    const QString temp = platform::folders().temp();
    const QString dir = QDir(temp).filePath(QLatin1String(kCheckedPrefix) + randomTag());
    try {
        makePrivateDir(dir);
        const QString copy = QDir(dir).filePath(QFileInfo(archive).fileName());
        updater::copyVerified(archive, copy, release);
        return copy;
    } catch (...) {
        QDir(dir).removeRecursively();
        // The download is removed as well; otherwise its matching size would make the next
        // download call return the same rejected file.
        QFile::remove(archive);
        throw;
    }
}

// Does everything short of starting the installation: unpacks the archive, moves or copies it into
// a private folder, and writes the order, the script and the launcher there. Errors are thrown.
AppUpdater::Prepared AppUpdater::prepareInstall(const QString& archive, const Release& release) {
    const QString temp = platform::folders().temp();
    const QString work = QDir(temp).filePath(QStringLiteral("zelmora-update-%1").arg(release.build));
    // The folder's name depends on the build alone, so a previous attempt may have left one, and
    // makePrivateDir refuses a folder that exists.
    QDir(work).removeRecursively();
    QDir().mkpath(temp);
    makePrivateDir(work);
    const QString archiveDir = QFileInfo(archive).absolutePath();
    const bool inChecked = QFileInfo(archiveDir).fileName().startsWith(QLatin1String(kCheckedPrefix));
    auto dropChecked = [&] {
        // Only a folder made by verify is deleted; an archive passed in from elsewhere has its
        // folder left as it was.
        if (inChecked) QDir(archiveDir).removeRecursively();
    };
    QString source;
    QString runDir;
    QString keptArchive;
    const QString tag = randomTag();
    try {
        updater::unpackSafely(archive, work);
        source = updater::findSource(work);
        // The script and the files it names live in a folder of their own with names nobody can guess ahead.
        runDir = QDir(temp).filePath(QStringLiteral("zelmora-installer-") + randomTag());
        makePrivateDir(runDir);
        // The install mode checks the tree against this archive, not against anything written here.
        keptArchive = QDir(runDir).filePath(QStringLiteral("zelmora-update-%1.zip").arg(tag));
        // The checked copy is moved because its folder goes away next. An archive from another
        // place is copied and stays with its owner.
        if (!(inChecked ? QFile::rename(archive, keptArchive) : QFile::copy(archive, keptArchive)))
            throw updater::UpdateError(QStringLiteral("copy: ") + keptArchive);
        dropChecked();
    } catch (...) {
        dropChecked();
        QDir(work).removeRecursively();
        // The path is still empty when unpacking failed, and QDir reads an empty path as the
        // current folder, which must not be deleted.
        if (!runDir.isEmpty()) QDir(runDir).removeRecursively();
        throw;
    }

    // The canonical path resolves links, so the install folder is the one that really holds the
    // program.
    const QString exe = QFileInfo(executablePath ? executablePath() : QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString installDir = QFileInfo(exe).absolutePath();

    Prepared p;
    p.order = {QDir::toNativeSeparators(keptArchive), release.sha256, release.signature, QDir::toNativeSeparators(source),
               release.build};
    p.plan.logPath = QDir::toNativeSeparators(QDir(runDir).filePath(QStringLiteral("zelmora-update.log")));
    p.plan.pid = QCoreApplication::applicationPid();
    p.plan.sourceDir = QDir::toNativeSeparators(source);
    p.plan.installDir = QDir::toNativeSeparators(installDir);
    p.plan.exePath = QDir::toNativeSeparators(exe);
    p.plan.workDir = QDir::toNativeSeparators(work);
    // This is the original download; the archive kept for the installation is named separately in
    // the next field.
    p.plan.archivePath = QDir::toNativeSeparators(downloadedArchivePath(temp, release));
    p.plan.checkedArchive = QDir::toNativeSeparators(keptArchive);
    p.plan.orderPath = QDir::toNativeSeparators(QDir(runDir).filePath(QStringLiteral("zelmora-update-%1.json").arg(tag)));
    p.plan.markerPath = QDir::toNativeSeparators(failureMarkerPath());
    p.writable = updater::probeWritable(installDir);
    // Elevation is asked for only when this user cannot write to the install folder.
    p.plan.elevate = !p.writable;
    p.script = QDir(runDir).filePath(QStringLiteral("zelmora-update-%1.ps1").arg(tag));
    p.launcher = QDir(runDir).filePath(QStringLiteral("zelmora-update-%1.vbs").arg(tag));
    // The same file as the plan's orderPath: both names are built from the same folder and tag and
    // have to stay equal.
    updater::writeApplyOrder(QDir(runDir).filePath(QStringLiteral("zelmora-update-%1.json").arg(tag)), p.order);
    // With a byte-order mark, so Windows PowerShell reads the paths as UTF-8.
    writeFile(p.script, QByteArray("\xEF\xBB\xBF") + updater::installScript(p.plan).toUtf8());
    // The launcher gets the command line that runs the script, so the script's path has to be
    // final by now.
    writeFile(p.launcher, updater::launcherText(updater::powershellArgs(QDir::toNativeSeparators(p.script))).toUtf8());
    return p;
}

// The order matters: the files are prepared and the launcher started first, so an error in either
// is thrown while the application is still running. The exit comes last, after the caller's hook
// and the pending preference writes.
QCoro::Task<void> AppUpdater::installWindows(QString archive, Release release) {
    if (!runWindowsSteps)
        throw updater::UpdateError(
            i18n::tx(QStringLiteral("o‘rnatish faqat Windows’da ishlaydi"), QStringLiteral("установка работает только в Windows")));
    const Prepared p = prepareInstall(archive, release);
    // Started detached so that it outlives this process. With //B wscript shows no script errors
    // or prompts, and //Nologo drops its banner.
    if (!platform::processes().startDetached(
            QStringLiteral("wscript.exe"),
            {QStringLiteral("//B"), QStringLiteral("//Nologo"), QDir::toNativeSeparators(p.launcher)}))
        throw updater::UpdateError(QStringLiteral("wscript.exe"));
    const std::chrono::milliseconds delay(exitDelayMs);
    co_await QCoro::sleepFor(delay);
    // Nothing written so far may be lost with the process.
    if (beforeExit) beforeExit();
    Store::flush();
    // QCoreApplication::exit only tells the event loop to end, so control returns here and the
    // coroutine finishes normally.
    if (exitProcess)
        exitProcess(0);
    else
        QCoreApplication::exit(0);
}

QString AppUpdater::failureMarkerPath() {
    return QDir(platform::folders().appSupport()).filePath(QStringLiteral("zelmora-update-failed.txt"));
}

// Gives the message about a failed installation once: the marker is deleted as it is read. Without
// a marker there is no message, and one that is empty or cannot be opened still gives the general
// text without a reason.
std::optional<QString> AppUpdater::takeFailureMarker() {
    QFile f(failureMarkerPath());
    if (!f.exists()) return std::nullopt;
    QString reason;
    if (f.open(QIODevice::ReadOnly)) {
        // At most 200 bytes are read, which keeps the message short whatever the file holds.
        reason = QString::fromUtf8(f.read(200));
        if (reason.startsWith(QChar(0xFEFF))) reason.remove(0, 1);
        reason = reason.trimmed();
    }
    // Closed first because Windows does not delete a file that is still open.
    f.close();
    QFile::remove(failureMarkerPath());
    QString text = i18n::tx(QStringLiteral("oldingi yangilash o‘rnatilmadi"), QStringLiteral("предыдущее обновление не установлено"));
    if (!reason.isEmpty()) text += QStringLiteral(" (") + reason + QStringLiteral(")");
    return text;
}

// Counts 1024 x 1024 bytes to the megabyte with one decimal: 1572864 bytes read as "1.5 MB".
QString AppUpdater::mb(int64_t bytes) {
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

QString AppUpdater::failurePrefix() {
    return i18n::tx(QStringLiteral("Yangilab bo‘lmadi: "), QStringLiteral("Не удалось обновить: "));
}
