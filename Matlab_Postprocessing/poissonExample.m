%POISSONEXAMPLE Read, check and plot the results of the configured poisson run.
%   Run `make run` at the repository root first; it writes
%   Dalo_2D_tri_quad/Results_2D_tri_quad_Mesh5.dat beside this script. Then,
%   in MATLAB or Octave, from this folder:
%
%     poissonExample
%
%   The script prints the mesh counts and the largest errors against the
%   exact solution u = x (gradient (1, 0)), draws the solution and the
%   gradient field, and saves them beside the data file as
%   Results_2D_tri_quad_Mesh5_solution.png and ..._gradient.png.
%
%   See also READPOISSONRESULTS, PLOTPOISSONRESULTS.

% Octave saves its command history as it exits, into a folder it does not create
% (~/.local/share/octave/). Where that folder is missing, as on a fresh account,
% Octave 7 fails there and prints "error: ignoring const execution_exception&
% while preparing to exit" after a run that went well. The history cannot be
% kept there anyway, so saving it is switched off for this session.
if exist('OCTAVE_VERSION', 'builtin') && ~exist(fileparts(history_file()), 'dir')
  history_save(false);
end

resultName = fullfile(fileparts(mfilename('fullpath')), 'Dalo_2D_tri_quad', ...
                      'Results_2D_tri_quad_Mesh5');
if ~exist([resultName '.dat'], 'file')
  error('poissonExample: %s.dat not found: run `make run` at the repository root first', ...
        resultName);
end
results = readPoissonResults([resultName '.dat']);

fprintf('%s.dat\n', resultName);
fprintf('  %d nodes, %d elements of %d nodes, %d Gauss points, h = %g\n', ...
        results.nOfNodes, results.nOfElements, results.nOfNodesPerElement, ...
        results.nOfGaussPoints, results.meshSize);
fprintf('  largest error of u against u = x:        %.3g\n', ...
        max(abs(results.U - results.X(:, 1))));
fprintf('  largest error of grad u against (1, 0):  %.3g\n', ...
        max(max(abs(bsxfun(@minus, results.Ux, [1 0])))));

% Without a display Octave draws with gnuplot, which warns that it is not
% its preferred toolkit; the pictures are right all the same.
warning('off', 'Octave:gnuplot-graphics');
plotPoissonResults(results, resultName);
fprintf('  plots saved as %s_solution.png\n', resultName);
fprintf('             and %s_gradient.png\n', resultName);
