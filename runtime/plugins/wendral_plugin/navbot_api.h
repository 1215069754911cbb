// C API family 2: the plug-in's bots, the kit's bots on their world's cost-map profile. Positions,
// directions and velocities are engine values of three floats; directions and velocities turn with
// the world's rotation only. "Guarded" functions are refused while the update thread runs
// (nav_c_api_guard.h). No function tests its bot for null: the script layer does.
#pragma once

#include "wendralruntime/plugin/navcostmaptraverselogic.h"
#include "wendralruntime/world/bot.h"

#include <cstdint>

namespace wendral_plugin {

struct NavSmartObjectInterval;
struct NavWorld;

// A kit bot that holds its plug-in world (for the coordinates) and its traverse-logic data, which it
// hands to its queries as their user data and lets go of when it goes.
class NavBot final : public Ostra::Bot {
public:
    NavBot(const Ostra::BotInitConfig &init, const Ostra::BotConfig &config, NavWorld *world,
           NavCostMapTraverseLogicData *data);

    NavWorld *const world;
    const Ostra::Ptr<NavCostMapTraverseLogicData> traverse_data;
};

namespace navbot_api {

// Guarded. The bot in the world's first database, with the plug-in's default configuration and
// traverse-logic data of its own; `user_value` is the address of a cost-map tag cost table, or 0.
Ostra::Bot *create(NavWorld *world, float height, float radius, float max_speed, const float *position,
                   int32_t crowd_dispersion, uint64_t user_value);
void destroy(Ostra::Bot *bot); // guarded
// The position the engine simulated; dt > 0 derives the velocity from the move.
void update_position(Ostra::Bot *bot, const float *position, float dt);
void compute_new_path(Ostra::Bot *bot, const float *destination); // guarded
void velocity(Ostra::Bot *bot, float *out);
void output_velocity(Ostra::Bot *bot, float *out);
void compute_move_on_navmesh(Ostra::Bot *bot, const float *velocity, float dt, float *out); // guarded
void set_max_desired_linear_speed(Ostra::Bot *bot, float speed);
void set_use_channel(Ostra::Bot *bot, bool use);
void set_use_avoidance(Ostra::Bot *bot, bool use);
NavCostMapTraverseLogicData *traverse_logic_data(Ostra::Bot *bot);
Ostra::NavTagLayerCostTable *navtag_layer_cost_table(Ostra::Bot *bot);                 // guarded
void set_navtag_layer_cost_table(Ostra::Bot *bot, Ostra::NavTagLayerCostTable *table); // guarded
int32_t update_logic_for_crowd_dispersion(Ostra::Bot *bot);                            // guarded
void on_recompute_path_to_similar_destination_for_crowd_dispersion(Ostra::Bot *bot);   // guarded
void on_compute_path_to_brand_new_destination_for_crowd_dispersion(Ostra::Bot *bot);   // guarded
bool is_computing_new_path(Ostra::Bot *bot);
bool is_following_path(Ostra::Bot *bot);
bool is_path_recomputation_needed(Ostra::Bot *bot);
float get_remaining_distance_from_progress_to_end_of_path(Ostra::Bot *bot);
bool current_or_next_smartobject_interval(Ostra::Bot *bot, NavSmartObjectInterval *interval, float distance);
bool enter_manual_control(Ostra::Bot *bot, NavSmartObjectInterval *interval); // guarded
bool exit_manual_control(Ostra::Bot *bot);                                    // guarded
void debug_draw_callback_a(Ostra::Bot *bot, const char *list, const char *group, const float *from,
                           const float *to, const float *colour);
void debug_draw_callback_b(Ostra::Bot *bot, const char *list, const char *group, const char *text,
                           const float *position, const float *colour);
void set_avoidance_computer_configuration(Ostra::Bot *bot, float sampling_angle, float time_to_collision,
                                          int32_t sample_count);
void set_avoidance_collider_collector_configuration(Ostra::Bot *bot, float half_height, float radius,
                                                    int32_t frame_period);
void set_avoidance_behavior(Ostra::Bot *bot, bool flag_a, bool flag_d, bool flag_b, float value_c,
                            float value_f, float value_e);
void set_outside_navmesh_distance(Ostra::Bot *bot, float from_distance, float to_distance);
void set_propagation_box(Ostra::Bot *bot, float extent);
void set_channel_computer_configuration(Ostra::Bot *bot, float a, float b, float c, float d, float e);
void set_spline_trajectory_configuration(Ostra::Bot *bot, bool flag, float a, float b, float r, float c,
                                         float d);
bool move_on_spline(Ostra::Bot *bot, float distance, float *position, float *direction);
void clear_followed_path(Ostra::Bot *bot);
uint32_t get_path_nodes_count(Ostra::Bot *bot);
// False, with nothing written, without a path or for a node past its count.
bool get_path_node_pos(Ostra::Bot *bot, uint32_t node, float *out);
uint32_t get_path_current_node_index(Ostra::Bot *bot);
void cancel_async_path_computation(Ostra::Bot *bot);

} // namespace navbot_api
} // namespace wendral_plugin
