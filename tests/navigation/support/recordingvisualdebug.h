// Visual-debug stand-ins that record what navigation code sends and draws, for the tests to read.
#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"

#include <cstring>
#include <string>
#include <vector>

namespace navtest {

struct SentBlob {
    Ostra::BlobTypeId typeId = 0;
    Ostra::u32 version = 0;
    std::vector<Ostra::u8> bytes;

    template <typename T> const T &As() const { return *reinterpret_cast<const T *>(bytes.data()); }
};

struct SetStat {
    std::string name;
    float value = 0.0f; // the current value of a timing
    std::string group;
    std::vector<float> values; // a timing's current, average, maximum and minimum
    std::string text;
};

// A started, connected server that keeps a copy of every blob and statistic it is given.
class RecordingVisualDebugServer : public Ostra::VisualDebugServer {
public:
    RecordingVisualDebugServer() { m_started = true; }
    bool SendBlob(Ostra::BlobHandler &handler) override;
    void SetStatValue(const char *name, float value, const char *group) override {
        stats.push_back({name, value, group, {}, {}});
    }
    void SetStatValue(const char *name, Ostra::u32 value, const char *group) override {
        stats.push_back({name, float(value), group, {}, {}});
    }
    void SetStatValue(const char *name, Ostra::i32 value, const char *group) override {
        stats.push_back({name, float(value), group, {}, {}});
    }
    void SetStatValue(const char *name, const char *text, const char *group) override {
        stats.push_back({name, 0.0f, group, {}, text});
    }
    using Ostra::VisualDebugServer::SetStatValue; // the float statistic record forms
    void SetStatValue(const char *name, float current, float average, float maximum, float minimum,
                      const char *group) override {
        stats.push_back({name, current, group, {current, average, maximum, minimum}, {}});
    }

    void SetConnected(bool connected) { m_connected = connected; }
    // The blobs of one type id, in sending order.
    std::vector<const SentBlob *> OfType(Ostra::BlobTypeId typeId) const;

    std::vector<SentBlob> sent;
    std::vector<SetStat> stats;

protected:
    bool IsTransportConnected() const override { return m_connected; }

private:
    bool m_connected = true;
};

struct DrawnShape {
    Ostra::u32 kind = 0;
    std::vector<float> params;
    Ostra::VisualShapeColor color;
};

struct DrawnText {
    Ostra::Vec3f position;
    std::string text;
    Ostra::VisualColor color;
};

struct CommittedList {
    std::string name;
    std::string group;
    Ostra::u32 elementId = 0;
    Ostra::i32 listId = -1;
    Ostra::u8 firstVisibility = 1;
    Ostra::u8 secondVisibility = 1;
    bool persistent = false;
    std::vector<DrawnShape> shapes;
    std::vector<DrawnText> texts;

    std::vector<const DrawnShape *> ShapesOfKind(Ostra::u32 kind) const;
};

// A display-list manager that keeps a copy of every non-empty list committed to it.
class RecordingDisplayListManager : public Ostra::DisplayListManager {
public:
    using DisplayListManager::DisplayListManager;
    void CommitDisplayList(Ostra::DisplayList &list) override;

    // The committed lists of that name, in commit order.
    std::vector<const CommittedList *> Named(const std::string &name) const;

    std::vector<CommittedList> committed;
};

} // namespace navtest
