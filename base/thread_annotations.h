// Clang's thread-safety annotations, so that what a mutex guards is checked
// by the compiler (-Wthread-safety) and not only said in a comment. Under
// other compilers they expand to nothing.
//
//   Mutex mu_;
//   int count_ GUARDED_BY(mu_);
//   void Bump() REQUIRES(mu_);
//
// State that one thread owns (an event loop's) names a role capability
// instead of a mutex: see base/mutex.h's ThreadRole.
#ifndef BOTWIRE_BASE_THREAD_ANNOTATIONS_H_
#define BOTWIRE_BASE_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define BOTWIRE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define BOTWIRE_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) BOTWIRE_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY BOTWIRE_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) BOTWIRE_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) BOTWIRE_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) BOTWIRE_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) BOTWIRE_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) BOTWIRE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) BOTWIRE_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) BOTWIRE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) BOTWIRE_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) BOTWIRE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) BOTWIRE_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) BOTWIRE_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) BOTWIRE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) BOTWIRE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) BOTWIRE_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) BOTWIRE_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS BOTWIRE_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // BOTWIRE_BASE_THREAD_ANNOTATIONS_H_
