#pragma once

#include <QByteArray>

// `pdf` written again with its objects packed into object streams and a cross-reference
// stream, as many producers write PDF 1.5 and later; empty when it cannot be read.
QByteArray withObjectStreams(const QByteArray& pdf);
