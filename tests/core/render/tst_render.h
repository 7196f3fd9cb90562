/*
 * Declares two Qt Test classes whose private slots are test functions; each slot ending in _data
 * fills the table of rows that Qt Test runs the slot of the same name once for.
 */
#pragma once

#include <QObject>
#include <QTemporaryDir>

/* Qt Test calls each private slot as a test function in declaration order, and a slot without a
   _data partner runs only once. */
class TestGraphicsAdditions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void comparisonValues_data();
    void comparisonValues();
    void threshold_data();
    void threshold();
    void thresholdLeavesReceiverAndFillers();
    void diffusion_data();
    void diffusion();
    void diffusionGivesOnlyBlackAndWhite();
    void gray();
    void packing_data();
    void packing();
};

class TestVLPDFGenerator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    /* Qt Test calls init before every test function of this class, so setup that each slot below
       needs afresh belongs there. */
    void init();
    void workersForPages_data();
    void workersForPages();
    void fitOnCanvas_data();
    void fitOnCanvas();
    void bitmapContext_data();
    void bitmapContext();
    void viewerOrientationAndCropBox();
    void renderedOutput_data();
    void renderedOutput();
    void writtenPagePlacement_data();
    void writtenPagePlacement();
    void blankPages_data();
    void blankPages();
    void cancelledRendering();
    void thresholdIndex_data();
    void thresholdIndex();
    void badInput_data();
    void badInput();
    void pageCountRepairKeepsInheritedAttributes_data();
    void pageCountRepairKeepsInheritedAttributes();
    void goldenPage();
    void backgroundRendering();
    void join_data();
    void join();
    void joinWithBookmark_data();
    void joinWithBookmark();
    void joinKeepsDestinationWhenNothingReadable();
    void joinThroughScratchFileOfItsOwn();
    void coverSheet_data();
    void coverSheet();
    void removePage_data();
    void removePage();
    void pageHeader_data();
    void pageHeader();

private:
    QString m_support;
};
