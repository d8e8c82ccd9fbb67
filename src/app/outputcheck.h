#pragma once

#include "commandline.h"

#include <QList>
#include <QString>

// The files a command line writes, checked before anything runs: a run must neither end by
// destroying its own input nor lose its results to a file that cannot be written.

// Where an output option's value writes: "-" stays standard output; anything else is taken from
// the current folder.
QString outputPathFrom(const QString &given);

// The usage error when an output is the script (found in `scriptFolder` when relative, as the run
// finds it), the -data file or another output, compared as files (links and ".." followed; a file
// not made yet by where it would be), or is one of the files the -report folder gets (its page,
// a run's picture): "-output and -data name the same file: /jobs/d.csv". A device, FIFO or socket
// written into twice is fine. Empty when there is none.
QString sameFileProblem(const LaunchOptions &options, const QString &scriptFolder);

// The first output that cannot be written (-record's script too), as told: "-junit: /r/x.xml
// cannot be written: it is a folder"; empty when every one can. The -report folder is made when
// missing. With -data, `rowLines` are the data-file lines of the rows taken, each of which saves a
// -screenshot of its own.
QString unwritableOutputProblem(const LaunchOptions &options, const QList<int> &rowLines = {});
