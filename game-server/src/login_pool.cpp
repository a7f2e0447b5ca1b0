/*
 * Runs login checks on worker threads and collects their results in a queue. A job is copied into
 * the pool by login_pool_submit, taken by a worker, run without the lock and turned into a result
 * that login_pool_take hands out. The mutex guards both queues and the stop flag. With no workers,
 * submit runs the check itself and queues the result the same way, so the taker sees no
 * difference.
 */
#include "login_pool.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace {

// Runs one check. Touches nothing but the job and the result.
login_result run_check(const hash_params& params, login_job& job)
{
    login_result r;
    r.slot = job.slot;
    r.serial = job.serial;
    r.kind = job.kind;
    r.registration = job.registration;
    if (job.kind == login_check::open) {
        r.block_len = rsa_crypt(job.key, job.block, job.block_len, r.block, sizeof(r.block));
        r.status = r.block_len < 0 ? -1 : 0;
    } else if (job.kind == login_check::verify) {
        r.status = password_verify(&params, job.stored, job.password);
    } else {
        r.status = password_hash(&params, job.salt, job.password, r.hash, sizeof(r.hash));
    }
    // Every kind of check passes here, so the inline path of login_pool_submit relies on this wipe
    // too.
    explicit_bzero(job.password, sizeof(job.password));
    return r;
}

void worker_main(login_pool* pool)
{
    for (;;) {
        login_job job;
        {
            std::unique_lock<std::mutex> lock(pool->mutex);
            pool->wake.wait(lock, [pool] { return pool->stopping || !pool->jobs.empty(); });
            // Tested before the queue, so a stop is obeyed even when jobs are still waiting.
            if (pool->stopping) {
                return;
            }
            job = pool->jobs.front();
            // pop_front does not clear memory, so the queue's own copy of the password is wiped
            // first.
            explicit_bzero(pool->jobs.front().password, sizeof(job.password));
            pool->jobs.pop_front();
        }
        // The lock is released by now, so other workers and the submitter are not held up by a
        // slow hash.
        login_result r = run_check(pool->params, job);
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->results.push_back(r);
        explicit_bzero(r.block, sizeof(r.block));
    }
}

} // namespace

login_pool::~login_pool()
{
    login_pool_stop(this);
}

int login_pool_start(login_pool* pool, const hash_params& params, int threads)
{
    pool->params = params;
    pool->stopping = false;
    for (int i = 0; i < threads; i++) {
        try {
            pool->workers.emplace_back(worker_main, pool);
        } catch (const std::system_error&) {
            // Joins the threads that did start. The stop leaves the flag set, so it is cleared
            // again afterwards.
            login_pool_stop(pool);
            pool->stopping = false;
            return -1;
        }
    }
    return 0;
}

void login_pool_stop(login_pool* pool)
{
    {
        // Setting the flag under the mutex keeps a worker from missing the wake between its test
        // and its wait.
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->stopping = true;
        for (login_job& job : pool->jobs) {
            explicit_bzero(job.password, sizeof(job.password));
        }
        pool->jobs.clear();
    }
    pool->wake.notify_all();
    // Joined without the lock, because a worker needs it to store its last result.
    for (std::thread& t : pool->workers) {
        if (t.joinable()) {
            t.join();
        }
    }
    pool->workers.clear();
}

void login_pool_submit(login_pool* pool, login_job* job)
{
    if (pool->workers.empty()) {
        login_result r = run_check(pool->params, *job);
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->results.push_back(r);
        explicit_bzero(r.block, sizeof(r.block));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->jobs.push_back(*job);
    }
    explicit_bzero(job->password, sizeof(job->password));
    pool->wake.notify_one();
}

bool login_pool_take(login_pool* pool, login_result* out)
{
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (pool->results.empty()) {
        return false;
    }
    *out = pool->results.front();
    explicit_bzero(pool->results.front().block, sizeof(out->block));
    pool->results.pop_front();
    return true;
}

size_t login_pool_pending(login_pool* pool)
{
    std::lock_guard<std::mutex> lock(pool->mutex);
    // A job a worker is running is in neither queue, so 0 does not mean the workers are idle.
    return pool->jobs.size() + pool->results.size();
}
