// A child process for tst_durablefiles: does one write of the working files under conditions
// that the parent chooses, so that a kill or a file-size limit hits this process alone.
//
//   durable_write_child [--fsize BYTES] [--kill-at-move] [--fail-move-onto NAME] OPERATION
//                       [ARGUMENT]
//     write PATH BYTES   writes BYTES bytes of "x" to PATH (VLFaxFileManager::writeFileAtomically)
//     remove-page PAGE   removes page PAGE of "_orgfile.pdf" in place
//     render             renders "_orgfile.pdf" into "_processedFaxFile.pdf"
//   --fsize        no file of this process may grow beyond BYTES (writes beyond fail)
//   --kill-at-move the process kills itself (SIGKILL) when it is about to move "_merge.pdf"
//   --fail-move-onto every move or link onto a file named NAME fails (EIO), as a failed final
//                  rename of a write does
// Exit status: 0 when the operation reported success, 3 when it reported a failure, 4 when it
// reported a full disk, 2 for a wrong command line.

#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool s_killAtMove = false;
QByteArray s_failMovesOnto;

void killIfMovingMerge(const char* from)
{
    if (!s_killAtMove || !from)
        return;
    const char* slash = std::strrchr(from, '/');
    if (std::strcmp(slash ? slash + 1 : from, "_merge.pdf") == 0)
        ::raise(SIGKILL);
}

// True, with errno set, when a move or link onto `to` is to fail.
bool failsOnto(const char* to)
{
    if (s_failMovesOnto.isEmpty() || !to)
        return false;
    const char* slash = std::strrchr(to, '/');
    if (s_failMovesOnto != QByteArrayView(slash ? slash + 1 : to))
        return false;
    errno = EIO;
    return true;
}

template<typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int exitFor(VLFaxFileManager::WriteFailure failure)
{
    switch (failure) {
    case VLFaxFileManager::WriteFailure::None:
        return 0;
    case VLFaxFileManager::WriteFailure::DiskFull:
        return 4;
    case VLFaxFileManager::WriteFailure::Other:
        break;
    }
    return 3;
}

} // namespace

// Every way a file can be moved onto another name passes here first.
extern "C" int rename(const char* from, const char* to)
{
    killIfMovingMerge(from);
    if (failsOnto(to))
        return -1;
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    killIfMovingMerge(from);
    if (failsOnto(to))
        return -1;
    return real<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags)
{
    killIfMovingMerge(from);
    if (failsOnto(to))
        return -1;
    return real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
        fromDir, from, toDir, to, flags);
}

extern "C" int link(const char* from, const char* to)
{
    killIfMovingMerge(from);
    if (failsOnto(to))
        return -1;
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (failsOnto(to))
        return -1;
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir,
                                                                            to, flags);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    while (!arguments.isEmpty() && arguments.constFirst().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--kill-at-move")) {
            s_killAtMove = true;
        } else if (option == QLatin1String("--fail-move-onto") && !arguments.isEmpty()) {
            s_failMovesOnto = QFile::encodeName(arguments.takeFirst());
        } else if (option == QLatin1String("--fsize") && !arguments.isEmpty()) {
            // A write beyond the limit then fails with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = arguments.takeFirst().toULongLong();
            const struct rlimit bound = {limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &bound) != 0)
                return 2;
        } else {
            return 2;
        }
    }
    if (arguments.isEmpty())
        return 2;
    const QString operation = arguments.takeFirst();
    if (operation == QLatin1String("write") && arguments.size() == 2) {
        VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
        VLFaxFileManager::writeFileAtomically(arguments.at(0),
                                              QByteArray(arguments.at(1).toInt(), 'x'), &failure);
        return exitFor(failure);
    }
    if (operation == QLatin1String("remove-page") && arguments.size() == 1) {
        const QUrl working = VLFaxFileManager::fileURLForOriginale();
        return exitFor(VLPDFGenerator::removePage(arguments.at(0).toLongLong(), working, working));
    }
    if (operation == QLatin1String("render") && arguments.isEmpty()) {
        QFile original(VLFaxFileManager::filePathForOriginale());
        if (!original.open(QIODevice::ReadOnly))
            return 2;
        const std::unique_ptr<Poppler::Document> document =
            VLPDFGenerator::generatePDFWithData(original.readAll(), QString(), 0, 2);
        return document ? 0 : 3;
    }
    return 2;
}
