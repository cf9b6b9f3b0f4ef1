#pragma once

#include <QString>
#include <QStringList>

#include "engine/concurrency.h"

// One entry of the worker's queue: the task code text and the data taken on the UI
// thread when the entry was made.
struct TaskEntry
{
    QString code;
    QString fileName;  // download: the slot's file name
    QString document;  // download and online run: the action document text
    int runId = 0;     // online run: the run this entry belongs to
    int slot = 0;      // fetch: the slot to read back
    QStringList files; // erase of listed files: their names
};

using TaskQueue = BlockingQueue<TaskEntry>;
