// Handing work to the main thread (the thread of the QCoreApplication).
#pragma once
#include <functional>

// True on the application's thread, and when no application exists.
bool IsMainThread();

// Runs the function on the main thread and waits until it has run; an exception it throws is
// raised again in the caller. Runs inline on the main thread itself or when no application
// exists. The main thread must keep processing events meanwhile (never call this from a worker
// the main thread is joining).
void RunOnMainThread(std::function<void()> function);

// Queues the function to the main thread and returns at once (inline when no application
// exists). An exception it throws is traced and dropped.
void PostToMainThread(std::function<void()> function);
