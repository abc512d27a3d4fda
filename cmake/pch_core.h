// Precompiled header of the non-GUI targets: the standard headers most sources include, and the
// Qt Core classes that the Qt-using ones share. Only headers that most sources of the kind
// include belong here; a rarely used one costs every source of the kind.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <QObject>
#include <QString>
#include <QVariant>
