#include "engine/check/physics_pipe.h"

namespace tolvane {

PhysicsPipe::PhysicsPipe(const ConversionSettings& settings)
    : physics_(settings),
      pipe_([this](const Record* records, std::size_t count) { Follow(records, count); }) {}

PhysicsPipe::PhysicsPipe(const ConversionSettings& settings, Kept& kept)
    : physics_(settings),
      pipe_([this](const Record* records, std::size_t count) { Follow(records, count); }),
      kept_(&kept) {
  kept.records_.clear();
}

void PhysicsPipe::Kept::Reserve(std::size_t records) { records_.reserve(records); }

void PhysicsPipe::HandOverTo(const PhysicsPipe& to, std::size_t line_base) {
  if (!kept_) return;
  for (Record record : kept_->records_) {
    if (record.kind == Record::kEndLine || record.kind == Record::kSameLine ||
        record.kind == Record::kSameArc) {
      record.line += line_base;
    }
    to.Push(record);
  }
  kept_->records_.clear();
}

void PhysicsPipe::RouterMove(const Move& move, double feed, bool cuts) {
  Push({Record::kRouterMove, cuts, false, move, feed, 0, 0, 0});
}

void PhysicsPipe::RouterDwell(double seconds) {
  Push({Record::kRouterDwell, false, false, {}, seconds, 0, 0, 0});
}

void PhysicsPipe::LaserMove(const Move& move, double feed, bool burns, double power) {
  Push({Record::kLaserMove, burns, false, move, feed, power, 0, 0});
}

void PhysicsPipe::LaserDwell(double seconds) {
  Push({Record::kLaserDwell, false, false, {}, seconds, 0, 0, 0});
}

void PhysicsPipe::BurnsAt(double power) {
  Push({Record::kBurnsAt, false, false, {}, power, 0, 0, 0});
}

void PhysicsPipe::EndLine(std::size_t line, double mm_per_unit, double laser_feed) {
  Push({Record::kEndLine, false, false, {}, mm_per_unit, laser_feed, 0, line});
}

void PhysicsPipe::SameLine(double dx, double dy, bool rapid, double router_feed, double laser_feed,
                           bool burns, std::size_t line, double mm_per_unit) {
  Record record{Record::kSameLine, burns, rapid, {}, router_feed, laser_feed, mm_per_unit, line};
  record.move.to[0] = dx;
  record.move.to[1] = dy;
  Push(record);
}

void PhysicsPipe::SameArc(const Move& arc, double router_feed, double laser_feed, bool burns,
                          std::size_t line, double mm_per_unit) {
  Push({Record::kSameArc, burns, false, arc, router_feed, laser_feed, mm_per_unit, line});
}

void PhysicsPipe::Follow(const Record* records, std::size_t count) const {
  JobPhysics& p = physics_;
  for (std::size_t i = 0; i < count; ++i) {
    const Record& r = records[i];
    switch (r.kind) {
      case Record::kRouterMove:
        p.RouterMove(r.move, r.a, r.flag);
        break;
      case Record::kRouterDwell:
        p.RouterDwell(r.a);
        break;
      case Record::kLaserMove:
        p.LaserMove(r.move, r.a, r.flag, r.b);
        break;
      case Record::kLaserDwell:
        p.LaserDwell(r.a);
        break;
      case Record::kBurnsAt:
        p.BurnsAt(r.a);
        break;
      case Record::kEndLine:
        p.EndLine(r.line, r.a, r.b);
        break;
      case Record::kSameLine:
        p.SameMove(FlatPiece(r.move.to[0], r.move.to[1], r.rapid, p.limits()), r.a, r.b, r.flag,
                   r.line, r.c);
        break;
      case Record::kSameArc:
        p.SameMove(MakePiece(r.move, p.limits()), r.a, r.b, r.flag, r.line, r.c);
        break;
    }
  }
}

const JobPhysics& PhysicsPipe::Settled() const {
  pipe_.Settle();
  return physics_;
}

}  // namespace tolvane
