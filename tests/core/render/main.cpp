/*
 * Runs both render test classes under one QGuiApplication and returns their results OR-ed
 * together, nonzero if either fails.
 */
#include "tst_render.h"

#include <QGuiApplication>
#include <QTest>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        TestGraphicsAdditions test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestVLPDFGenerator test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}
