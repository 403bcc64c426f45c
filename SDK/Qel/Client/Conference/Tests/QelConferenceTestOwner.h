// What the conference objects' tests report to: an owner object behind a
// counted handle (the room or call in real use) whose token actions append
// lines to a shared list, so a test states the order of reports.
#pragma once

#include "Client/Conference/QelActionToken.h"
#include "Client/Conference/QelRemoteParticipant.h"

#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

class ConferenceTestOwner {
 public:
  explicit ConferenceTestOwner(QelAllocator* allocator) {
    QelSharedPtr_voidConstruct(
        &handle_, this, [](void*, QelAllocator*) {}, allocator);
    QelWeakPtr_voidConstructFromSharedPtr(&weak_, &handle_);
  }
  ~ConferenceTestOwner() {
    Drop();
    QelWeakPtr_voidDestruct(&weak_);
  }

  const QelWeakPtr_void* Weak() const { return &weak_; }
  // The owner goes away; later actions find no owner.
  void Drop() {
    if (handle_.ref == nullptr) return;
    QelSharedPtr_voidDestruct(&handle_);
    handle_ = QelSharedPtr_void{};
  }

  std::vector<std::string> Reports() const {
    std::lock_guard<std::mutex> hold(lock_);
    return reports_;
  }
  void Report(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    reports_.push_back(line);
  }

  static ConferenceTestOwner* Of(const QelSharedPtr_void* owner) {
    return static_cast<ConferenceTestOwner*>(owner->object);
  }

  // Token actions that name what they report: "+owner", "-owner",
  // "+participant:ID", "-participant:ID", "+media:ID", "-media:ID",
  // "+source:ID", "-source:ID".
  static void OwnerStart(const QelSharedPtr_void*, const QelSharedPtr_void* owner) { Of(owner)->Report("+owner"); }
  static void OwnerEnd(const QelActionTokenImpl*, const QelSharedPtr_void* owner) { Of(owner)->Report("-owner"); }
  static void ParticipantStart(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner) {
    Of(owner)->Report("+participant:" + ParticipantId(subject));
  }
  static void ParticipantEnd(const QelActionTokenImpl* token, const QelSharedPtr_void* owner) {
    Of(owner)->Report("-participant:" + ParticipantId(&token->subject));
  }
  static void MediaStart(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner) {
    Of(owner)->Report("+media:" + ParticipantId(subject));
  }
  static void MediaEnd(const QelActionTokenImpl* token, const QelSharedPtr_void* owner) {
    Of(owner)->Report("-media:" + ParticipantId(&token->subject));
  }
  static void SourceStart(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner) {
    Of(owner)->Report("+source:" + SourceId(subject));
  }
  static void SourceEnd(const QelActionTokenImpl* token, const QelSharedPtr_void* owner) {
    Of(owner)->Report("-source:" + SourceId(&token->subject));
  }

 private:
  static std::string ParticipantId(const QelSharedPtr_void* subject) {
    return QelRemoteParticipantGetId(reinterpret_cast<const QelRemoteParticipant*>(subject));
  }
  static std::string SourceId(const QelSharedPtr_void* subject) {
    return QelRemoteSourceGetId(reinterpret_cast<const QelRemoteSource*>(subject));
  }

  QelSharedPtr_void handle_{};
  QelWeakPtr_void weak_{};
  mutable std::mutex lock_;
  std::vector<std::string> reports_;
};

}  // namespace qel::test
