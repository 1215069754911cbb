// A dense crossing: bots spread evenly on a 50 m circle over open ground, each walking to the point
// opposite its start with avoidance on, so that they all meet near the centre. Shared by the world
// test and the benchmark that runs Detour's crowd over the same mesh and trips.
#pragma once

#include "navigation/support/activemesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <cmath>
#include <vector>

namespace navtest {

struct CrowdCrossing {
    static constexpr float TimeStep = 1.0f / 30.0f;
    static constexpr float Speed = 5.0f;
    static constexpr float CircleRadius = 25.0f;
    static constexpr float ArrivalRadius = 0.5f;
    static constexpr int Cells = 2; // 81.92 m of ground a side, the circle in its middle

    // Ground of Cells x Cells cells, each four squares.
    static TestMesh Ground() {
        TestMesh mesh;
        for (int y = 0; y < Cells; ++y)
            for (int x = 0; x < Cells; ++x) {
                TestFloor &ground = mesh.AddFloor(x, y);
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        ground.AddSquare(16 * i, 16 * j, 16 * i + 16, 16 * j + 16);
            }
        return mesh;
    }

    static Ostra::Vec3f Centre() {
        const float half = float(Cells) * 32.0f * 1.28f * 0.5f;
        return Ostra::Vec3f{half, half, 0.0f};
    }

    // Start i of n on the circle; its goal is start (i + n / 2) % n.
    static Ostra::Vec3f Start(int i, int n) {
        const float a = 6.2831853f * float(i) / float(n);
        const Ostra::Vec3f c = Centre();
        return Ostra::Vec3f{c.x + CircleRadius * std::cos(a), c.y + CircleRadius * std::sin(a), 0.0f};
    }
    static Ostra::Vec3f Goal(int i, int n) { return Start((i + n / 2) % n, n); }
};

// Our side of the crossing: a world over the ground and its bots, each moved by its output velocity
// after every update, as a game does.
class CrowdCrossingWorld {
public:
    explicit CrowdCrossingWorld(int botCount) : m_count(botCount) {
        TestMesh mesh = CrowdCrossing::Ground();
        m_image = mesh.Build();
        m_world = new Ostra::World(1);
        m_database = m_world->GetDatabase(0);
        m_database->SetupGenMetrics(mesh.parameters);
        InsertActiveElement(*m_database, m_image);
        LinkActiveFloors(*m_database);
        for (int i = 0; i < botCount; ++i) {
            Ostra::BotInitConfig init;
            init.m_database = m_database;
            init.m_position = CrowdCrossing::Start(i, botCount);
            Ostra::BotConfig config;
            config.m_maxDesiredLinearSpeed = CrowdCrossing::Speed;
            Ostra::Ptr<Ostra::Bot> bot;
            bot.Adopt(new Ostra::Bot(init, config));
            bot->AddToDatabase();
            bot->SetEnableAvoidance(true);
            bot->UpdateSpatialization();
            m_bots.push_back(bot);
            m_arrived.push_back(false);
        }
        for (int i = 0; i < botCount; ++i)
            m_pathRequested.push_back(m_bots[size_t(i)]->ComputeNewPath(CrowdCrossing::Goal(i, botCount)));
    }
    ~CrowdCrossingWorld() {
        for (Ostra::Ptr<Ostra::Bot> &bot : m_bots)
            bot->Clear();
        m_bots.clear();
        delete m_world;
    }
    CrowdCrossingWorld(const CrowdCrossingWorld &) = delete;
    CrowdCrossingWorld &operator=(const CrowdCrossingWorld &) = delete;

    bool AllPathsRequested() const {
        for (bool requested : m_pathRequested)
            if (!requested) return false;
        return true;
    }

    // One frame; the number of bots that have arrived so far.
    int Frame() {
        const float dt = CrowdCrossing::TimeStep;
        m_world->Update(dt);
        int arrived = 0;
        for (size_t i = 0; i < m_bots.size(); ++i) {
            Ostra::Bot &bot = *m_bots[i];
            const Ostra::Vec3f v = bot.GetOutputVelocity();
            bot.m_previousPosition = bot.m_position;
            bot.m_position =
                Ostra::Vec3f{bot.m_position.x + v.x * dt, bot.m_position.y + v.y * dt, bot.m_position.z};
            bot.m_velocity = v;
            bot.m_positionChanged = true;
            if (!m_arrived[i])
                m_arrived[i] = bot.HasReachedPosition(CrowdCrossing::Goal(int(i), m_count),
                                                      CrowdCrossing::ArrivalRadius);
            arrived += m_arrived[i];
        }
        return arrived;
    }

    // Frames until every bot has arrived, or -1 when some are still out after the budget.
    int FramesUntilAllArrive(int budget, int *arrivedAtEnd = nullptr) {
        int arrived = 0;
        for (int frame = 1; frame <= budget; ++frame) {
            arrived = Frame();
            if (arrived == m_count) {
                if (arrivedAtEnd) *arrivedAtEnd = arrived;
                return frame;
            }
        }
        if (arrivedAtEnd) *arrivedAtEnd = arrived;
        return -1;
    }

    Ostra::Bot &GetBot(int i) { return *m_bots[size_t(i)]; }
    Ostra::Database *GetDatabase() const { return m_database; }

private:
    int m_count;
    BlobImage m_image;
    Ostra::World *m_world = nullptr;
    Ostra::Database *m_database = nullptr;
    std::vector<Ostra::Ptr<Ostra::Bot>> m_bots;
    std::vector<bool> m_arrived;
    std::vector<bool> m_pathRequested;
};

} // namespace navtest
