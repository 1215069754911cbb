// A dense crossing: bots spread evenly on a circle over open ground, each walking to the point
// opposite its start with avoidance on, so that they all meet near the centre. Shared by the world
// test and the benchmark that runs Detour's crowd over the same mesh and trips.
#pragma once

#include "navigation/support/activemesh.h"
#include "navigation/support/arenamesh.h"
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
    static constexpr float ArrivalRadius = 0.5f;

    TestMesh mesh;
    float extent = 0.0f; // of the mesh's square, from the origin
    Ostra::Vec3f centre;
    float radius = 0.0f;

    // A 50 m circle in the middle of 2 x 2 cells of ground, each four squares (81.92 m a side).
    static CrowdCrossing Open() {
        CrowdCrossing c;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                TestFloor &ground = c.mesh.AddFloor(x, y);
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        ground.AddSquare(16 * i, 16 * j, 16 * i + 16, 16 * j + 16);
            }
        c.extent = 2 * 32 * 1.28f;
        c.centre = Ostra::Vec3f{c.extent / 2, c.extent / 2, 0.0f};
        c.radius = 25.0f;
        return c;
    }
    // An 18 m circle on the sample arena's open left half, the engine run's crossing.
    static CrowdCrossing ArenaLeftHalf() {
        CrowdCrossing c;
        c.mesh = ArenaMesh();
        c.extent = 32 * 1.28f;
        c.centre = Ostra::Vec3f{10.24f, 20.48f, 0.0f};
        c.radius = 9.0f;
        return c;
    }

    // Start i of n on the circle; its goal is start (i + n / 2) % n.
    Ostra::Vec3f Start(int i, int n) const {
        const float a = 6.2831853f * float(i % n) / float(n);
        return Ostra::Vec3f{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), 0.0f};
    }
    Ostra::Vec3f Goal(int i, int n) const { return Start(i + n / 2, n); }
};

// Our side of the crossing: a world over the scene's mesh and its bots, each moved by its output
// velocity after every update, as a game does.
class CrowdCrossingWorld {
public:
    CrowdCrossingWorld(const CrowdCrossing &scene, int botCount) : m_scene(scene), m_count(botCount) {
        m_image = scene.mesh.Build();
        m_world = new Ostra::World(1);
        m_database = m_world->GetDatabase(0);
        m_database->SetupGenMetrics(scene.mesh.parameters);
        InsertActiveElement(*m_database, m_image);
        LinkActiveFloors(*m_database);
        for (int i = 0; i < botCount; ++i) {
            Ostra::BotInitConfig init;
            init.m_database = m_database;
            init.m_position = scene.Start(i, botCount);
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
            m_pathRequested.push_back(m_bots[size_t(i)]->ComputeNewPath(scene.Goal(i, botCount)));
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
                m_arrived[i] =
                    bot.HasReachedPosition(m_scene.Goal(int(i), m_count), CrowdCrossing::ArrivalRadius);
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

private:
    const CrowdCrossing &m_scene;
    int m_count;
    BlobImage m_image;
    Ostra::World *m_world = nullptr;
    Ostra::Database *m_database = nullptr;
    std::vector<Ostra::Ptr<Ostra::Bot>> m_bots;
    std::vector<bool> m_arrived;
    std::vector<bool> m_pathRequested;
};

} // namespace navtest
