#include "online/crypto_jobs.h"

#include <cstring>

namespace tarrowen::crypto {

void compute_challenge_result(void *data) {
    ChallengeJob &job = *static_cast<ChallengeJob *>(data);
    Allocator &a = *job.allocator;
    job.success = encrypt_password_pbkdf2(a, i32(job.iterations), job.salt, job.password, job.key) &&
                  one_way_encrypt(a, job.key, job.challenge_data, job.result);
}

void free_challenge_job(void *data) {
    ChallengeJob *job = static_cast<ChallengeJob *>(data);
    Allocator &a = *job->allocator;
    for (Bytes *b : {&job->password, &job->salt, &job->key, &job->challenge_data, &job->result})
        free_bytes(a, *b);
    a.deallocate(job);
}

void derive_key(void *data) {
    DeriveKeyJob &job = *static_cast<DeriveKeyJob *>(data);
    Allocator &a = *job.allocator;
    const u8 *text = job.password.data();
    const void *zero = job.password.size() ? memchr(text, 0, job.password.size()) : nullptr;
    const u32 text_length = zero ? u32(static_cast<const u8 *>(zero) - text) : job.password.size();
    Bytes digest, key;
    if (!hash_password(a, {const_cast<u8 *>(text), text_length}, digest)) return;
    const bool ok =
        encrypt_password_pbkdf2(a, i32(job.iterations), {job.salt.data(), job.salt.size()}, digest, key);
    free_bytes(a, digest);
    if (!ok) return;
    job.result.resize(key.size);
    memcpy(job.result.data(), key.data, key.size);
    free_bytes(a, key);
    job.success = 1;
}

void free_derive_key_job(void *data) {
    DeriveKeyJob *job = static_cast<DeriveKeyJob *>(data);
    make_delete(*job->allocator, job);
}

} // namespace tarrowen::crypto
