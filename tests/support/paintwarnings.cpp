/*
 * Makes each distinct Qt painting warning fail the running GoogleTest test, then passes every
 * message on to the handler that was installed before. Check keeps, under a mutex, the name of the
 * test last seen and the warnings already reported for it. A change of test clears that set, so
 * the same warning can fail the next test again. InstallPaintWarningCheck must run before the
 * messages to be caught are logged.
 */
#include "support/paintwarnings.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The handler Check replaced; every message, failing or not, is passed on to it.
QtMessageHandler g_previous = nullptr;
QMutex g_mutex;
// The test and the warnings already reported for it.
QString g_test;
QSet<QString> g_reported;

QString CurrentTest()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return QString();
    return QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.')
        + QString::fromUtf8(info->name());
}

void Check(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages never fail a test, whatever they say.
    if (type != QtDebugMsg && type != QtInfoMsg && IsPaintWarning(message.toUtf8().constData())) {
        bool first = false;
        {
            QMutexLocker lock(&g_mutex);
            // Empty outside a running test, so warnings logged before the first test share one
            // set.
            const QString test = CurrentTest();
            if (test != g_test) {
                g_test = test;
                g_reported.clear();
            }
            first = !g_reported.contains(message);
            g_reported.insert(message);
        }
        if (!first)
            return; // once is enough; a paint loop would repeat it thousands of times
        ADD_FAILURE() << "Qt painting warning: " << message.toStdString();
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

bool IsPaintWarning(const char *message)
{
    static const char *const kPatterns[] = {
        "QBackingStore::endPaint()",
        "QPainter::",
        "QWidget::repaint: Recursive repaint",
        "QPaintDevice: Cannot destroy paint device that is being painted",
        "QWidget::paintEngine: Should no longer be called",
    };
    for (const char *pattern : kPatterns) {
        if (std::strstr(message, pattern))
            return true;
    }
    return false;
}

void InstallPaintWarningCheck()
{
    g_previous = qInstallMessageHandler(Check);
}
